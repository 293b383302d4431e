// What the change journal saw deleted, joined to the rows: deletion times by reference
// (the sequence as it was, or one higher once the record was freed), folders rebuilt as
// they were at deletion, and the deletions no row matched as journal rows; then the same
// read from the journal fixture (tests/fixtures/make-journal.sh).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "scan/JournalJoin.h"
#include "scan/JournalTrail.h"
#include "tests/support/FaultyVolume.h"
#include "tests/support/Fixtures.h"
#include "tests/support/UsnRecordBuilder.h"
#include "volume/MftOwnRecord.h"
#include "volume/VolumeOpening.h"

namespace brevinor {
namespace {

using test::AppendUsnRecord;

class CollectedDamage final : public DamageSink {
public:
    void Damage(const Error& error) override { errors.push_back(error); }
    std::vector<Error> errors;
};

constexpr std::uint32_t kDeleted = usn::kReasonFileDelete | usn::kReasonClose;
constexpr std::uint32_t kFolder = usn::kAttributeDirectory;
constexpr FileReference kRoot{5, 5};

FoundFile Row(std::uint64_t record, std::uint16_t sequence, FileReference parent, std::string folder) {
    FoundFile f;
    f.recordNumber = record;
    f.sequence = sequence;
    f.parent = parent;
    f.folderComplete = folder.front() != '?';
    f.folder = std::move(folder);
    f.name = "row" + std::to_string(record);
    return f;
}

// /old (66) and /old/inner (67) deleted, their files a.txt and b.txt too; c.txt in the
// root, and x.txt in a folder pair that names itself as each other's parent.
TDynamicCharArray Stream() {
    TDynamicCharArray s;
    AppendUsnRecord(s, test::UsnRecordV2({{70, 3}, {67, 1}, 100, usn::kReasonFileCreate, 0, "a.txt"}));
    AppendUsnRecord(s, test::UsnRecordV2({{70, 3}, {67, 1}, 101, kDeleted, 0, "a.txt"}));
    AppendUsnRecord(s, test::UsnRecordV3({{71, 1}, {66, 1}, 102, kDeleted, 0, "b.txt"}));
    AppendUsnRecord(s, test::UsnRecordV2({{67, 1}, {66, 1}, 103, kDeleted, kFolder, "inner"}));
    AppendUsnRecord(s, test::UsnRecordV2({{66, 1}, kRoot, 104, kDeleted, kFolder, "old"}));
    AppendUsnRecord(s, test::UsnRecordV2({{72, 1}, kRoot, 105, kDeleted, 0, "c.txt"}));
    AppendUsnRecord(s, test::UsnRecordV3({{72, 1}, kRoot, 106, kDeleted, 0, "c.txt"}));  // the later one counts
    AppendUsnRecord(s, test::UsnRecordV2({{80, 1}, {81, 1}, 107, kDeleted, kFolder, "loop1"}));
    AppendUsnRecord(s, test::UsnRecordV2({{81, 1}, {80, 1}, 108, kDeleted, kFolder, "loop2"}));
    AppendUsnRecord(s, test::UsnRecordV2({{73, 1}, {80, 1}, 109, kDeleted, 0, "x.txt"}));
    return s;
}

TEST(JournalTrail, RowsGetTheirDeletionTimeAndTheFolderAsItWas) {
    const TDynamicCharArray stream = Stream();
    JournalTrail trail = JournalTrail::FromStream(ByteView(stream.data(), stream.size()), nullptr);
    EXPECT_EQ(trail.Outcome().records, 10u);
    EXPECT_EQ(trail.DeletionCount(), 8u);

    struct Case {
        const char* what;
        FoundFile row;
        std::uint64_t deletionTime;
        std::string folder;
        bool complete;
    };
    const Case cases[] = {
        // Freed since: the record's sequence moved on by one; its folder record was reused.
        {"raised sequence, two deleted folders", Row(70, 4, {67, 1}, "?"), 101, "\\old\\inner", true},
        {"the sequence the journal saw", Row(71, 1, {66, 1}, "?"), 102, "\\old", true},
        {"a path already complete stays", Row(70, 3, {67, 1}, "\\kept"), 101, "\\kept", true},
        {"a sequence two higher is another file", Row(70, 5, {67, 1}, "?"), 0, "\\old\\inner", true},
        {"a folder chain that loops ends unknown", Row(73, 1, {80, 1}, "?"), 109, "?\\loop1\\loop2\\loop1", false},
        {"unknown to the journal", Row(90, 1, {60, 1}, "?\\x"), 0, "?\\x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FoundFile row = c.row;
        trail.Annotate(row, nullptr);
        EXPECT_EQ(row.deletionTime, c.deletionTime);
        if (c.folder.rfind("?\\loop", 0) == 0) {
            EXPECT_EQ(row.folder.rfind("?\\loop", 0), 0u) << row.folder;  // however deep the loop is cut
        } else {
            EXPECT_EQ(row.folder, c.folder);
        }
        EXPECT_EQ(row.folderComplete, c.complete);
    }

    // c.txt alone was matched by no row; folders are no rows of their own.
    std::vector<FoundFile> rows;
    trail.ForEachUnlisted(nullptr, [&](const FoundFile& f) { rows.push_back(f); });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "c.txt");
    EXPECT_EQ(rows[0].source, RowSource::Journal);
    EXPECT_EQ(rows[0].recordNumber, 72u);
    EXPECT_EQ(rows[0].sequence, 1);
    EXPECT_EQ(rows[0].deletionTime, 106u);
    EXPECT_EQ(rows[0].folder, "\\");
    EXPECT_TRUE(rows[0].folderComplete);
    EXPECT_EQ(rows[0].location, 448u);  // the later record's offset in the stream
}

// /music (66) renamed to tunes and moved into folder 60, then renamed to audio back in the
// root; a file deleted before each rename and one after the last.
TEST(JournalTrail, FoldersRenamedSinceADeletionGiveTheNameTheyHadThen) {
    constexpr std::uint32_t kOld = usn::kReasonRenameOldName, kNew = usn::kReasonRenameNewName | usn::kReasonClose;
    TDynamicCharArray s;
    AppendUsnRecord(s, test::UsnRecordV2({{66, 1}, kRoot, 100, usn::kReasonFileCreate, kFolder, "music"}));
    AppendUsnRecord(s, test::UsnRecordV2({{70, 1}, {66, 1}, 101, kDeleted, 0, "a.txt"}));
    AppendUsnRecord(s, test::UsnRecordV2({{66, 1}, kRoot, 102, kOld, kFolder, "music"}));
    AppendUsnRecord(s, test::UsnRecordV2({{66, 1}, {60, 1}, 102, kNew, kFolder, "tunes"}));
    AppendUsnRecord(s, test::UsnRecordV3({{71, 1}, {66, 1}, 103, kDeleted, 0, "b.txt"}));
    AppendUsnRecord(s, test::UsnRecordV3({{66, 1}, {60, 1}, 104, kOld, kFolder, "tunes"}));
    AppendUsnRecord(s, test::UsnRecordV3({{66, 1}, kRoot, 104, kNew, kFolder, "audio"}));
    AppendUsnRecord(s, test::UsnRecordV2({{72, 1}, {66, 1}, 105, kDeleted, 0, "c.txt"}));
    JournalTrail trail = JournalTrail::FromStream(ByteView(s.data(), s.size()), nullptr);

    struct Case {
        const char* what;
        FoundFile row;
        std::string folder;
        bool complete;
        bool waits;  // for the live folders, in a join
    };
    const Case cases[] = {
        {"deleted before both renames", Row(70, 2, {66, 1}, "?"), "\\music", true, true},
        {"deleted between them: moved since", Row(71, 2, {66, 1}, "?"), "?\\tunes", false, true},
        {"deleted after the last", Row(72, 2, {66, 1}, "?\\x"), "?\\x", false, false},
        {"not deleted in the journal", Row(73, 1, {66, 1}, "\\audio"), "\\audio", true, false},
        // Without the live folders a complete path is left as it is, not cut to "?".
        {"complete, no live folders", Row(71, 2, {66, 1}, "\\audio"), "\\audio", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(trail.MayRenameFolderOf(c.row), c.waits);
        FoundFile row = c.row;
        trail.Annotate(row, nullptr);
        EXPECT_EQ(row.folder, c.folder);
        EXPECT_EQ(row.folderComplete, c.complete);
    }
    // The journal's own rows are placed as they were at deletion too.
    JournalTrail unlisted = JournalTrail::FromStream(ByteView(s.data(), s.size()), nullptr);
    std::vector<std::string> rows;
    unlisted.ForEachUnlisted(nullptr, [&](const FoundFile& f) { rows.push_back(f.name + " " + f.folder); });
    EXPECT_EQ(rows, (std::vector<std::string>{"a.txt \\music", "b.txt ?\\tunes", "c.txt ?"}));
}

// Rows whose path waits for the live folders are held back until they come, and handed
// on all the same when they never come (a stopped walk).
TEST(JournalJoin, HoldsRowsNeedingLiveFoldersAndAddsJournalRowsLast) {
    const TDynamicCharArray stream = Stream();
    for (const bool foldersCome : {true, false}) {
        SCOPED_TRACE(foldersCome);
        JournalTrail trail = JournalTrail::FromStream(ByteView(stream.data(), stream.size()), nullptr);
        std::vector<std::string> order;
        JournalJoin join(trail, [&](const FoundFile& f) { order.push_back(f.name + " " + f.folder); });
        join.Add(Row(71, 2, {66, 1}, "?"));
        join.Add(Row(90, 1, kRoot, "\\"));
        EXPECT_EQ(order, std::vector<std::string>{"row90 \\"});
        if (foldersCome) join.SetLiveFolders(nullptr);
        join.AddJournalRows();
        const std::vector<std::string> expected = {"row90 \\", "row71 \\old", "a.txt \\old\\inner", "c.txt \\",
                                                   "x.txt ?\\loop1\\loop2\\loop1"};
        ASSERT_EQ(order.size(), expected.size());
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(order[i], expected[i]);
        EXPECT_EQ(order[4].rfind("x.txt ?\\loop", 0), 0u);
    }
}

class JournalFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(test::FixtureImage("journal"))) GTEST_FAIL() << test::MissingFixture("journal");
    }
    // What the read said of its progress: bytes read, of those to read.
    inline static std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
    static std::optional<JournalTrail> Read(const std::string& fixture) {
        progress.clear();
        OpenOutcome opened = OpenVolumeForScan(test::FixtureImage(fixture));
        EXPECT_TRUE(opened.opened);
        if (!opened.opened) return std::nullopt;
        Result<MftInfo> mft = ReadMftOwnRecord(*opened.opened->volume, opened.opened->geometry);
        EXPECT_TRUE(mft);
        if (!mft) return std::nullopt;
        Result<std::optional<JournalTrail>> trail = JournalTrail::Read(
            *opened.opened->volume, opened.opened->geometry, *mft, nullptr, {}, {},
            [&](std::uint64_t done, std::uint64_t total) { progress.push_back({done, total}); });
        EXPECT_TRUE(trail) << trail.error().Message();
        return trail ? std::move(*trail) : std::nullopt;
    }
};

TEST_F(JournalFixture, ReadsOnlyTheDataPastTheSparseHeadAndEveryDeletionTheScriptWrote) {
    std::optional<JournalTrail> trail = Read("journal");
    ASSERT_TRUE(trail);
    const JournalReadOutcome& o = trail->Outcome();
    EXPECT_EQ(o.streamBytes, (2u << 20) + 4 * 4096);
    EXPECT_EQ(o.bytesRead, 4u * 4096);  // the sparse head is never read
    // Progress counts the data, not the sparse head: from nothing to all of it.
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> told = {{0, 4 * 4096}, {4 * 4096, 4 * 4096}};
    EXPECT_EQ(progress, told);
    EXPECT_EQ(o.damagedPages, 1u);
    EXPECT_EQ(o.unreadableBytes, 0u);
    EXPECT_EQ(trail->DeletionCount(), 5u);  // four files and /old

    const auto expected = test::ReadFixtureTable("journal.expected.tsv");
    ASSERT_EQ(expected.size(), 4u);
    for (const auto& line : expected) {
        SCOPED_TRACE(line.at(0));
        FoundFile row = Row(std::stoull(line.at(1)), static_cast<std::uint16_t>(std::stoul(line.at(2)) + 1), {}, "\\x");
        trail->Annotate(row, nullptr);
        EXPECT_EQ(row.deletionTime, std::stoull(line.at(3)));
    }
}

// The Sleuth Kit's usnjls (journal.usnjls.txt, kept by make-journal.sh) reads version 2
// records only: it lists those of the first page of records (2 MiB into $J), passing over
// the version 3 ones, and nothing after it. On those it and this reader agree.
TEST_F(JournalFixture, AgreesWithTheSleuthKitOnTheVersionTwoRecords) {
    std::vector<std::string> ours;
    OpenOutcome opened = OpenVolumeForScan(test::FixtureImage("journal"));
    ASSERT_TRUE(opened.opened);
    Result<MftInfo> mft = ReadMftOwnRecord(*opened.opened->volume, opened.opened->geometry);
    ASSERT_TRUE(mft);
    const auto read = JournalTrail::Read(*opened.opened->volume, opened.opened->geometry, *mft, nullptr, {},
                                         [&](const UsnRecord& r) {
                                             if (r.majorVersion != 2 || r.streamOffset >= (2u << 20) + 4096) return;
                                             std::string reasons = UsnReasonsText(r.reasons);
                                             std::replace(reasons.begin(), reasons.end(), '|', ' ');
                                             const auto ref = [](FileReference f) {
                                                 return std::to_string(f.record) + "-" + std::to_string(f.sequence);
                                             };
                                             ours.push_back(ref(r.file) + "\t" + ref(r.parent) + "\t" +
                                                            std::to_string(r.time / 10000000 - 11644473600) + ".0\t" +
                                                            reasons + " \t" + r.name);
                                         });
    ASSERT_TRUE(read);
    std::ifstream in(std::string(BREVINOR_FIXTURE_SOURCE_DIR) + "/journal.usnjls.txt");
    std::vector<std::string> theirs;
    for (std::string line; std::getline(in, line);) theirs.push_back(line);
    ASSERT_FALSE(theirs.empty());
    EXPECT_EQ(ours, theirs);
}

// The journal's clusters unreadable, or past the end of a volume cut short: counted as
// lost, said to the damage sink, and nothing else goes wrong.
TEST_F(JournalFixture, UnreadableOrMissingClustersAreCountedAsLost) {
    OpenOutcome opened = OpenVolumeForScan(test::FixtureImage("journal"));
    ASSERT_TRUE(opened.opened);
    const VolumeGeometry geometry = opened.opened->geometry;
    const TDynamicCharArray image = test::ReadWholeFile(test::FixtureImage("journal"));
    // Where $J's data lies: gone.txt's record starts its fourth page.
    std::uint64_t data = 0;
    Read("journal")->ForEachUnlisted(nullptr, [&](const FoundFile& f) {
        if (f.name == "gone.txt") data = f.location - 3 * 4096;
    });
    ASSERT_NE(data, 0u);

    struct Case {
        const char* what;
        std::uint64_t volumeBytes;
        std::vector<ByteRange> bad;
    };
    const Case cases[] = {
        {"unreadable", image.size(), {{data, 4 * 4096}}},
        {"past the end", data, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::FaultyVolume volume(TDynamicCharArray(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(c.volumeBytes)),
                                  c.bad);
        Result<MftInfo> mft = ReadMftOwnRecord(volume, geometry);
        ASSERT_TRUE(mft);
        CollectedDamage damage;
        Result<std::optional<JournalTrail>> trail = JournalTrail::Read(volume, geometry, *mft, &damage);
        ASSERT_TRUE(trail) << trail.error().Message();
        ASSERT_TRUE(*trail);
        EXPECT_EQ((*trail)->Outcome().unreadableBytes, 4u * 4096);
        EXPECT_EQ((*trail)->DeletionCount(), 0u);
        EXPECT_FALSE(damage.errors.empty());
    }
}

TEST_F(JournalFixture, AVolumeWithoutAJournalHasNone) {
    std::optional<JournalTrail> trail = Read("sample");
    EXPECT_FALSE(trail);
}

}  // namespace
}  // namespace brevinor
