// The folders of carved files: which carved folder records and index entries name a
// carved file's folder (sequence numbers, which of several entries, loops), and where
// the live folders come in.
#include <gtest/gtest.h>

#include "scan/CarvedFolders.h"
#include "tests/support/RecordBuilder.h"
#include "volume/UpdateSequence.h"

namespace brevinor {
namespace {

constexpr std::uint16_t kInUseDirectory = 0x0003;
constexpr std::uint16_t kDeletedDirectory = 0x0002;

FileReference Ref(std::uint64_t record, std::uint16_t sequence) { return {record, sequence}; }

// A fixed-up directory record with one $FILE_NAME naming parent.
TDynamicCharArray FolderRecord(std::uint16_t flags, std::uint16_t sequence, FileReference parent, const std::u16string& name) {
    test::RecordBuilder b;
    b.flags = flags;
    TDynamicCharArray fileName = test::FileNameAttr(name, 1);
    test::PutU64(fileName, 24, (std::uint64_t{parent.sequence} << 48) | parent.record);
    b.Add(std::move(fileName));
    TDynamicCharArray r = b.Build();
    test::PutU16(r, 16, sequence);
    EXPECT_TRUE(ApplyUpdateSequence(r).ok());
    return r;
}

// An index entry naming a folder.
IndexEntry FolderEntry(FileReference folder, FileReference parent, const std::string& name, bool inSlack = false,
                       std::uint8_t nameSpace = 1, std::uint64_t mftChangeTime = 0) {
    IndexEntry e;
    e.file = folder;
    e.parent = parent;
    e.name = name;
    e.nameSpace = nameSpace;
    e.inSlack = inSlack;
    e.mftChangeTime = mftChangeTime;
    e.attributes = layout::kFileNameFlagDirectory;
    return e;
}

std::pair<std::string, bool> PathOf(const CarvedFolders& folders, FileReference parent, const PathTable* live = nullptr,
                                    bool fileInUse = true) {
    std::string out;
    const bool complete = folders.AppendFolderPath(parent, live, fileInUse, out);
    return {out, complete};
}

// An old tree after a quick format: 64 Projects (its record and its entry in the root's
// index both gone), 65 Alpha and 66 src named only by entries of their parents' index
// blocks, 80 Photos a surviving record, 81 2019 named by an entry of Photos' block.
CarvedFolders OldTree() {
    CarvedFolders f;
    f.NoteIndexEntry(FolderEntry(Ref(65, 1), Ref(64, 1), "Alpha"));
    f.NoteIndexEntry(FolderEntry(Ref(66, 1), Ref(65, 1), "src"));
    f.Note(80, FolderRecord(kInUseDirectory, 1, Ref(5, 5), u"Photos"));
    f.NoteIndexEntry(FolderEntry(Ref(81, 1), Ref(80, 1), "2019"));
    // Entries that name no folder: a file, and an entry whose reference was lost.
    IndexEntry file = FolderEntry(Ref(90, 1), Ref(5, 5), "file.txt");
    file.attributes = 0;
    f.NoteIndexEntry(file);
    IndexEntry headless = FolderEntry(Ref(0, 0), Ref(5, 5), "lost");
    headless.referenceKnown = false;
    f.NoteIndexEntry(headless);
    return f;
}

TEST(CarvedFolders, IndexEntriesNameFoldersWhoseRecordsAreGone) {
    const CarvedFolders f = OldTree();
    EXPECT_EQ(f.IndexedCount(), 3u);
    const struct {
        const char* what;
        FileReference parent;
        std::string path;
        bool complete;
    } cases[] = {
        {"two folders named by entries, under one named nowhere", Ref(66, 1), "?\\Alpha\\src", false},
        {"an entry under a surviving folder record", Ref(81, 1), "\\Photos\\2019", true},
        {"an entry with another sequence number is another folder", Ref(66, 2), "?", false},
        {"nor one lower", Ref(81, 0), "?", false},
        {"a file's entry names no folder", Ref(90, 1), "?", false},
        {"the root", Ref(5, 5), "\\", true},
    };
    for (const auto& c : cases) EXPECT_EQ(PathOf(f, c.parent), std::make_pair(c.path, c.complete)) << c.what;
}

TEST(CarvedFolders, ARecordOutranksAnEntryAndOfSeveralEntriesTheLikeliestNames) {
    CarvedFolders f;
    // A folder record that was freed since (sequence 2 -> 3) names it over an entry.
    f.NoteIndexEntry(FolderEntry(Ref(70, 2), Ref(5, 5), "Entry name"));
    f.Note(70, FolderRecord(kDeletedDirectory, 3, Ref(5, 5), u"Record name"));
    // Entries for one folder: the slack's older name, a DOS alias, the live long name, in
    // any order.
    f.NoteIndexEntry(FolderEntry(Ref(71, 1), Ref(5, 5), "LONGNA~1", false, 2, 300));
    f.NoteIndexEntry(FolderEntry(Ref(71, 1), Ref(5, 5), "Long name", false, 1, 200));
    f.NoteIndexEntry(FolderEntry(Ref(71, 1), Ref(5, 5), "Before rename", true, 1, 400));
    // Two slack entries: the later change wins.
    f.NoteIndexEntry(FolderEntry(Ref(72, 1), Ref(5, 5), "Later", true, 1, 900));
    f.NoteIndexEntry(FolderEntry(Ref(72, 1), Ref(5, 5), "Earlier", true, 1, 100));
    // A folder entry naming itself as its parent is damage.
    f.NoteIndexEntry(FolderEntry(Ref(73, 1), Ref(73, 1), "Self"));
    EXPECT_EQ(PathOf(f, Ref(70, 2)).first, "\\Record name");
    EXPECT_EQ(PathOf(f, Ref(71, 1)).first, "\\Long name");
    EXPECT_EQ(PathOf(f, Ref(72, 1)).first, "\\Later");
    EXPECT_EQ(PathOf(f, Ref(73, 1)).first, "?");
}

TEST(CarvedFolders, ALoopEndsWithEachFolderOnce) {
    CarvedFolders f;
    f.NoteIndexEntry(FolderEntry(Ref(75, 1), Ref(76, 1), "A"));
    f.NoteIndexEntry(FolderEntry(Ref(76, 1), Ref(75, 1), "B"));
    f.Note(77, FolderRecord(kInUseDirectory, 1, Ref(78, 1), u"C"));
    f.NoteIndexEntry(FolderEntry(Ref(78, 1), Ref(77, 1), "D"));
    EXPECT_EQ(PathOf(f, Ref(75, 1)), std::make_pair(std::string("?\\B\\A"), false));
    EXPECT_EQ(PathOf(f, Ref(77, 1)), std::make_pair(std::string("?\\D\\C"), false));
}

TEST(CarvedFolders, LiveFoldersAndTheirIndexesNameOnlyADeletedFilesFolders) {
    // The live volume's 64 is "New" (sequence 1, as the old volume's 64 was): an old index
    // entry names 64 "Projects".
    PathTable live;
    live.Note(5, FolderRecord(kInUseDirectory, 5, Ref(5, 5), u"."));
    live.Note(64, FolderRecord(kInUseDirectory, 1, Ref(5, 5), u"New"));
    live.Finish();
    CarvedFolders f;
    f.NoteIndexEntry(FolderEntry(Ref(64, 1), Ref(5, 5), "Projects"));
    f.NoteIndexEntry(FolderEntry(Ref(65, 1), Ref(64, 1), "Alpha"));
    EXPECT_EQ(PathOf(f, Ref(65, 1), &live, false).first, "\\New\\Alpha") << "a deleted file: the live folder";
    EXPECT_EQ(PathOf(f, Ref(65, 1), &live, true).first, "\\Projects\\Alpha") << "a former MFT's file: the old entry";
    EXPECT_EQ(PathOf(f, Ref(66, 1), &live, false).first, "?");

    // A live folder's index names a deleted folder (67, its record reused): for a deleted
    // file only, and after the entries of blocks in free space.
    f.NoteIndexEntry(FolderEntry(Ref(67, 2), Ref(64, 1), "Deleted"), CarvedFolders::EntryOrigin::LiveIndex);
    EXPECT_EQ(PathOf(f, Ref(67, 2), &live, false).first, "\\New\\Deleted");
    EXPECT_EQ(PathOf(f, Ref(67, 2), &live, true).first, "?");
    f.NoteIndexEntry(FolderEntry(Ref(67, 2), Ref(5, 5), "Old name"));
    EXPECT_EQ(PathOf(f, Ref(67, 2), &live, false).first, "\\Old name");
}

}  // namespace
}  // namespace brevinor
