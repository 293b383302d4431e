// The folder table on hand-made directory records: which parent references it follows
// (sequence numbers, deleted and reused folders), and the marker where it stops.
#include <gtest/gtest.h>

#include "scan/PathTable.h"
#include "tests/support/RecordBuilder.h"
#include "volume/UpdateSequence.h"

namespace brevinor {
namespace {

constexpr std::uint16_t kInUseDirectory = 0x0003;
constexpr std::uint16_t kDeletedDirectory = 0x0002;
constexpr std::uint16_t kDeletedFile = 0x0000;

std::uint64_t Ref(std::uint64_t record, std::uint16_t sequence) { return (std::uint64_t{sequence} << 48) | record; }

// A fixed-up record with one $FILE_NAME naming parent.
TDynamicCharArray Record(std::uint16_t flags, std::uint16_t sequence, std::uint64_t parent, const std::u16string& name,
                         std::uint8_t nameSpace = 1) {
    test::RecordBuilder b;
    b.flags = flags;
    TDynamicCharArray fileName = test::FileNameAttr(name, nameSpace);
    test::PutU64(fileName, 24, parent);
    b.Add(std::move(fileName));
    TDynamicCharArray r = b.Build();
    test::PutU16(r, 16, sequence);
    EXPECT_TRUE(ApplyUpdateSequence(r).ok());
    return r;
}

std::pair<std::string, bool> PathOf(const PathTable& table, std::uint64_t parent) {
    std::string out = "prefix:";
    const bool complete = table.AppendFolderPath(FileReference::FromRaw(parent), out);
    return {out.substr(7), complete};
}

// Root 5 (sequence 5); 20 Docs (in use, seq 1) under the root; 21 Old (deleted, seq 3,
// was 2) under Docs; 22 Sub (deleted, seq 2, was 1) under Old; 23 Taken (in use, seq 4:
// reused since files named it with 3); 24 a deleted file; 25 Loop A under 26 Loop B under
// 25; 27 Self under itself; 28 Dos (only a DOS name) under the root; 30 Far under 29, a
// record never noted.
PathTable SampleTable() {
    PathTable t;
    t.Note(5, Record(kInUseDirectory, 5, Ref(5, 5), u"."));
    t.Note(20, Record(kInUseDirectory, 1, Ref(5, 5), u"Docs"));
    t.Note(21, Record(kDeletedDirectory, 3, Ref(20, 1), u"Old"));
    t.Note(22, Record(kDeletedDirectory, 2, Ref(21, 2), u"Sub"));
    t.Note(23, Record(kInUseDirectory, 4, Ref(5, 5), u"Taken"));
    t.Note(24, Record(kDeletedFile, 2, Ref(5, 5), u"file.txt"));
    t.Note(25, Record(kInUseDirectory, 1, Ref(26, 1), u"Loop A"));
    t.Note(26, Record(kInUseDirectory, 1, Ref(25, 1), u"Loop B"));
    t.Note(27, Record(kInUseDirectory, 1, Ref(27, 1), u"Self"));
    t.Note(28, Record(kInUseDirectory, 1, Ref(5, 5), u"DOSNAM~1", 2));
    t.Note(30, Record(kInUseDirectory, 1, Ref(29, 1), u"Far"));
    t.Finish();
    return t;
}

TEST(PathTable, FollowsParentsOnlyWhenTheirSequenceNumbersAgree) {
    const PathTable table = SampleTable();
    EXPECT_EQ(table.FolderCount(), 9u);  // the root and the file are not folders of the table
    const struct {
        const char* what;
        std::uint64_t parent;
        std::string path;
        bool complete;
    } cases[] = {
        {"the root", Ref(5, 5), "\\", true},
        {"the root under another sequence number", Ref(5, 6), "?", false},
        {"an in-use folder", Ref(20, 1), "\\Docs", true},
        {"an in-use folder, older sequence", Ref(20, 0), "?", false},
        {"a deleted folder, moved on by one", Ref(21, 2), "\\Docs\\Old", true},
        {"a deleted folder inside a deleted folder", Ref(22, 1), "\\Docs\\Old\\Sub", true},
        {"a deleted folder, named as it is now", Ref(22, 2), "\\Docs\\Old\\Sub", true},
        {"a deleted folder, moved on by two", Ref(21, 1), "?", false},
        {"an in-use folder that moved on by one: reused", Ref(23, 3), "?", false},
        {"a record that is a file now", Ref(24, 1), "?", false},
        {"a record never noted", Ref(29, 1), "?", false},
        {"a folder under a record never noted", Ref(30, 1), "?\\Far", false},
        {"a loop", Ref(25, 1), "?\\Loop B\\Loop A", false},
        {"the other end of the loop", Ref(26, 1), "?\\Loop B", false},
        {"a folder that is its own parent", Ref(27, 1), "?\\Self", false},
        {"a folder known by its DOS name only", Ref(28, 1), "\\DOSNAM~1", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathOf(table, c.parent), std::make_pair(c.path, c.complete)) << c.what;
    }
}

TEST(PathTable, ReusedFolderEndsThePathOfEverythingBelowIt) {
    // 40 Top was deleted (sequence 1 -> 2) and taken by a new folder (in use, 2); 41 Mid,
    // deleted inside it, still names Top with sequence 1.
    PathTable t;
    t.Note(40, Record(kInUseDirectory, 2, Ref(5, 5), u"New folder"));
    t.Note(41, Record(kDeletedDirectory, 2, Ref(40, 1), u"Mid"));
    t.Note(42, Record(kDeletedDirectory, 2, Ref(41, 1), u"Low"));
    t.Finish();
    EXPECT_EQ(PathOf(t, Ref(42, 1)), std::make_pair(std::string("?\\Mid\\Low"), false));
    EXPECT_EQ(PathOf(t, Ref(40, 2)), std::make_pair(std::string("\\New folder"), true));
}

TEST(PathTable, DeepTreesAndLongNames) {
    PathTable t;
    std::string expected;
    for (std::uint64_t n = 100; n < 100 + 300; ++n) {
        const std::u16string name = n % 2 ? u"Ébauche" : u"very long folder name number of this level";
        t.Note(n, Record(kInUseDirectory, 1, n == 100 ? Ref(5, 5) : Ref(n - 1, 1), name));
        expected += n % 2 ? "\\Ébauche" : "\\very long folder name number of this level";
    }
    t.Finish();
    EXPECT_EQ(PathOf(t, Ref(399, 1)), std::make_pair(expected, true));
}

TEST(PathTable, NotesOnlyAscendingRecordsAndBaseRecords) {
    PathTable t;
    t.Note(50, Record(kInUseDirectory, 1, Ref(5, 5), u"First"));
    t.Note(50, Record(kInUseDirectory, 1, Ref(5, 5), u"Again"));   // the same number: passed over
    t.Note(49, Record(kInUseDirectory, 1, Ref(5, 5), u"Earlier"));  // out of order: passed over
    TDynamicCharArray extension = Record(kInUseDirectory, 1, Ref(5, 5), u"Extension");
    test::PutU64(extension, 32, Ref(50, 1));
    t.Note(51, extension);
    t.Note(52, TDynamicCharArray(1024, 0));  // no record at all
    t.Finish();
    EXPECT_EQ(t.FolderCount(), 1u);
    EXPECT_EQ(PathOf(t, Ref(50, 1)).first, "\\First");
    EXPECT_EQ(PathOf(t, Ref(51, 1)).first, "?");
}

}  // namespace
}  // namespace brevinor
