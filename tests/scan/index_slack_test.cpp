// Files only their folder's index still names, on a real volume (reusedindex: files
// deleted and their records taken by new files, see tests/fixtures/make-reusedindex.sh)
// and on hand-made entries.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <vector>

#include "scan/IndexSlackScan.h"
#include "scan/MftScanner.h"
#include "tests/support/Fixtures.h"
#include "tests/support/IndexBlockBuilder.h"
#include "tests/support/RecordBuilder.h"
#include "tests/support/RecordingReporter.h"
#include "tests/support/Reported.h"
#include "tests/support/ScanWithLog.h"
#include "volume/VolumeOpening.h"

namespace brevinor {
namespace {

std::vector<FoundFile> ScanWithIndexes(const std::string& fixture, bool indexes, ScanOutcome* outcome = nullptr) {
    test::RecordingReporter reporter;
    OpenOutcome opened = app::OpenAndReport(test::FixtureImage(fixture), reporter);
    EXPECT_TRUE(opened.opened);
    std::vector<FoundFile> rows;
    if (!opened.opened) return rows;
    ScanCallbacks callbacks;
    callbacks.onFound = [&](const FoundFile& f) { rows.push_back(f); };
    ScanOptions options;
    options.folderIndexSlack = indexes;
    const test::LoggedScan scan = test::ScanWithLog(*opened.opened, reporter, options, callbacks);
    EXPECT_TRUE(scan.pastMftRecord);
    if (outcome != nullptr) *outcome = scan;
    return rows;
}

TEST(IndexSlackFixture, ReusedFilesComeBackFromTheIndexOnceWithTheirSizesAndTimes) {
    if (!std::filesystem::exists(test::FixtureImage("reusedindex"))) FAIL() << test::MissingFixture("reusedindex");
    ScanOutcome outcome;
    const std::vector<FoundFile> rows = ScanWithIndexes("reusedindex", true, &outcome);

    std::map<std::string, std::vector<const FoundFile*>> byName;
    for (const FoundFile& f : rows) byName[f.name].push_back(&f);
    for (const auto& [name, found] : byName) EXPECT_EQ(found.size(), 1u) << name << " listed more than once";

    const auto expected = test::ReadFixtureTable("reusedindex.expected.tsv");
    ASSERT_FALSE(expected.empty());
    std::size_t withRecord = 0;
    for (const std::vector<std::string>& cells : expected) {
        ASSERT_EQ(cells.size(), 5u);
        const auto found = byName.find(cells[0]);
        ASSERT_NE(found, byName.end()) << cells[0] << " not listed";
        const FoundFile& f = *found->second.front();
        // 0 where the entry's header, and with it the reference, was overwritten.
        if (f.recordNumber != 0) {
            EXPECT_EQ(f.recordNumber, std::stoull(cells[1])) << cells[0];
        }
        withRecord += f.recordNumber != 0;
        EXPECT_EQ(f.size, std::stoull(cells[3])) << cells[0];
        EXPECT_EQ(f.changeTime, std::stoull(cells[4])) << cells[0];
        EXPECT_NE(f.creationTime, 0u) << cells[0];
        EXPECT_EQ(f.folder, "\\reports") << cells[0];
        EXPECT_TRUE(f.folderComplete) << cells[0];
        EXPECT_EQ(f.condition.state, Condition::Unknown) << cells[0];
        EXPECT_EQ(f.source, RowSource::Index) << cells[0];
        if (f.recordNumber != 0) {
            EXPECT_EQ(f.sequence, 1) << cells[0] << ": the sequence the entry holds";
        }
    }
    EXPECT_GE(withRecord, expected.size() / 2) << "most entries keep their reference";
    EXPECT_EQ(outcome.indexRowsListed, expected.size());
    EXPECT_EQ(outcome.unreadableIndexBlocks, 0u);

    // The two files deleted last kept their records: listed from the MFT as before, once.
    const std::vector<FoundFile> mftOnly = ScanWithIndexes("reusedindex", false);
    std::vector<std::string> names;
    for (const FoundFile& f : mftOnly) {
        names.push_back(f.name);
        EXPECT_EQ(f.source, RowSource::Mft);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"quarterly report number 45 for the archive.txt",
                                               "quarterly report number 46 for the archive.txt"}));
    EXPECT_EQ(rows.size(), mftOnly.size() + expected.size());
}

// Whether an entry still names the file its record holds: only a record freed and not
// taken since (its sequence raised once by the freeing), or one in use under the same
// sequence, does; the scan lists the file from the record then, not from the entry.
TEST(IndexSlackMatch, EntryNamesItsRecordOnlyWhileTheSequenceHolds) {
    IndexEntry entry;
    entry.file = {100, 7};
    struct Case {
        RecordState state;
        std::uint16_t sequence;
        bool matches;
    };
    const Case cases[] = {
        {RecordState::InUse, 7, true},    // the live file itself
        {RecordState::InUse, 8, false},   // freed and taken by another file
        {RecordState::Free, 8, true},     // freed since: the MFT scan lists it
        {RecordState::Free, 7, true},     // freed without raising the sequence
        {RecordState::Free, 9, false},    // taken and freed again
        {RecordState::Unknown, 7, false}, // could not be read
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EntryMatchesRecord(entry, c.state, c.sequence), c.matches)
            << static_cast<int>(c.state) << " " << c.sequence;
    }
    entry.file.sequence = 0xFFFF;
    EXPECT_TRUE(EntryMatchesRecord(entry, RecordState::Free, 0)) << "the sequence wraps";
}

// An INDX block found in free space: its entries are checked against the records as the
// live folders' are, and a file named both there and in a live folder is listed once.
TEST(IndexSlackFreeSpace, EntriesOfRecordsGoneOrReusedBecomeRowsOnce) {
    MemoryVolume volume(TDynamicCharArray(4096, 0));
    IndexSlackScan scan(volume, 4096, 200);
    const auto note = [&](std::uint64_t record, std::uint16_t sequence, bool inUse) {
        TDynamicCharArray bytes(1024, 0);
        test::PutU16(bytes, 16, sequence);
        test::PutU16(bytes, 22, inUse ? 1 : 0);
        scan.NoteRecord(record, bytes);
    };
    note(100, 1, true);   // still the file its entry names
    note(101, 2, true);   // taken by another file
    note(102, 4, false);  // freed since the entry was written: the MFT scan lists it
    const auto entry = [](std::uint64_t record, std::uint16_t sequence, std::u16string name, std::uint32_t attributes = 0x20) {
        test::IndexEntryFields entry;
        entry.record = record;
        entry.sequence = sequence;
        entry.parentRecord = 60;
        entry.name = std::move(name);
        entry.attributes = attributes;
        return test::IndexEntryBytes(entry);
    };
    test::IndexBlockBuilder b;
    b.entries = {entry(100, 1, u"live.txt"), entry(101, 1, u"reused.txt"), entry(102, 3, u"deleted.txt"),
                 entry(500, 1, u"past the MFT.txt"), entry(103, 1, u"old folder", 0x10000000)};
    b.slack = {{0x600, entry(101, 1, u"reused.txt")}};
    const TDynamicCharArray block = b.Build();
    scan.NoteFreeSpaceBlock(block, 0x100000);
    scan.NoteFreeSpaceBlock(block, 0x200000);  // the same entries found again
    scan.NoteFreeSpaceBlock(TDynamicCharArray(4096, 0x55), 0x300000);  // no block at all

    std::vector<FoundFile> rows;
    PathTable folders;
    folders.Finish();
    const IndexSlackOutcome outcome = scan.Finish(folders, [&](const FoundFile& f) { rows.push_back(f); });
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(outcome.rowsListed, 2u);
    EXPECT_EQ(rows[0].name, "reused.txt");
    EXPECT_EQ(rows[0].recordNumber, 101u);
    EXPECT_EQ(rows[0].sequence, 1);
    EXPECT_EQ(rows[0].source, RowSource::Index);
    EXPECT_EQ(rows[0].size, 1234u);
    EXPECT_EQ(rows[0].folder, "?") << "its folder is no live one";
    std::vector<std::size_t> offsets;
    b.BuildPlain(&offsets);
    EXPECT_EQ(rows[0].location, 0x100000u + offsets[1]);
    EXPECT_EQ(rows[1].name, "past the MFT.txt");
}

}  // namespace
}  // namespace brevinor
