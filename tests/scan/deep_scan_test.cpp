// The deep scan: FILE records recognised among arbitrary bytes (hand-made headers, torn
// sectors, both record sizes), and the pass over a volume's free space, on the sample
// image with records planted in its free and used clusters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/Reporter.h"
#include "platform/OutputFile.h"
#include "scan/DeepScan.h"
#include "scan/IndexSlackScan.h"
#include "scan/MftScanner.h"
#include "scan/RecordCarver.h"
#include "tests/support/FaultyVolume.h"
#include "tests/support/Fixtures.h"
#include "tests/support/IndexBlockBuilder.h"
#include "tests/support/RecordBuilder.h"
#include "volume/BootSector.h"
#include "volume/ClusterBitmap.h"
#include "volume/IndexRecord.h"
#include "volume/MftOwnRecord.h"
#include "volume/MftRecordReader.h"

namespace brevinor {
namespace {

using test::PutU16;
using test::PutU32;
using test::PutU64;

constexpr std::uint64_t kRootReference = (std::uint64_t{5} << 48) | 5;

// A record as NTFS writes one: the header fields the carver checks filled in.
TDynamicCharArray Record(std::uint32_t size, std::uint32_t number, std::uint16_t flags, const std::u16string& name,
                         std::uint64_t parentRaw, std::string_view data = "hello") {
    test::RecordBuilder b;
    b.size = size;
    b.flags = flags;
    TDynamicCharArray fileName = test::FileNameAttr(name, 1);
    PutU64(fileName, ReadU16(fileName, 20), parentRaw);
    b.Add(test::StandardInformationAttr(0x01D0000000000000ull, 0x01D0000000000001ull)).Add(fileName);
    if ((flags & 0x0002) == 0) b.Add(test::ResidentDataAttr(TDynamicCharArray(data.begin(), data.end())));
    TDynamicCharArray r = b.Build();
    PutU16(r, 16, 1);          // sequence number
    PutU32(r, 24, size / 2);   // bytes in use
    PutU32(r, 28, size);       // allocated size
    PutU32(r, 44, number);     // the record's own number
    return r;
}

TEST(RecordCarver, SaneHeadersOfBothSizesAreRecordsAndOthersAreNot) {
    for (const std::uint32_t size : {1024u, 4096u}) {
        TDynamicCharArray r = Record(size, 300, 0, u"a.txt", kRootReference);
        ASSERT_EQ(CarvedRecordSize(r), size);
        const Result<CarvedRecord> carved = CarveRecord(r);
        ASSERT_TRUE(carved) << carved.error().Message();
        EXPECT_EQ(carved->size, size);
        EXPECT_EQ(carved->recordNumber, 300u);
        EXPECT_EQ(carved->sequence, 1);
        EXPECT_TRUE(carved->tornBlocks.empty());
    }
    // Headers that file data starting with "FILE" would have: each breaks one rule.
    const struct {
        const char* what;
        std::size_t at;
        std::uint32_t value;
        int width;
    } broken[] = {
        {"allocated size not 1024 or 4096", 28, 2048, 4},
        {"update sequence count not one per sector plus one", 6, 5, 2},
        {"update sequence array past the first attribute", 4, 0x1F0, 2},
        {"odd update sequence offset", 4, 0x31, 2},
        {"update sequence array inside the header", 4, 0x20, 2},
        {"bytes in use past the record", 24, 1028, 4},
        {"bytes in use before the first attribute", 24, 16, 4},
        {"first attribute not 8-aligned", 20, 0x3C, 2},
        {"flags no record has", 22, 0x0100, 2},
    };
    for (const auto& b : broken) {
        TDynamicCharArray r = Record(1024, 300, 0, u"a.txt", kRootReference);
        if (b.width == 2) PutU16(r, b.at, static_cast<std::uint16_t>(b.value));
        if (b.width == 4) PutU32(r, b.at, b.value);
        EXPECT_FALSE(CarvedRecordSize(r)) << b.what;
        EXPECT_FALSE(CarveRecord(r)) << b.what;
    }
    TDynamicCharArray shortBytes = Record(1024, 300, 0, u"a.txt", kRootReference);
    EXPECT_FALSE(CarvedRecordSize(ByteView(shortBytes.data(), 40)));
    EXPECT_FALSE(CarveRecord(MutableByteView(shortBytes.data(), 512)));  // cut short of its size
}

TEST(RecordCarver, TornSectorsAreKeptAndNamed) {
    TDynamicCharArray r = Record(4096, 301, 0, u"torn.txt", kRootReference);
    r[3 * 512 - 2] ^= 0xFF;  // the end of sector 3 no longer holds the sequence number
    const Result<CarvedRecord> carved = CarveRecord(r);
    ASSERT_TRUE(carved) << carved.error().Message();
    EXPECT_EQ(carved->tornBlocks, std::vector<std::size_t>{3});
}

// The sample image in memory, with the means to plant records in it.
class DeepScanOnSample : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string path = test::FixtureImage("sample");
        if (!PathExists(path)) GTEST_SKIP() << test::MissingFixture("sample");
        bytes_ = test::ReadWholeFile(path);
        Result<VolumeGeometry> g = DeriveGeometry(ByteView(bytes_.data(), 512));
        ASSERT_TRUE(g);
        geometry_ = *g;
        test::FaultyVolume volume(bytes_);
        Result<MftInfo> mft = ReadMftOwnRecord(volume, geometry_);
        ASSERT_TRUE(mft);
        mft->ApplyTo(geometry_);
        const MftRecordReader records(volume, mft->map, geometry_.BytesPerFileRecord);
        Result<ClusterBitmap> bitmap = ClusterBitmap::Open(volume, records, geometry_.BytesPerCluster);
        ASSERT_TRUE(bitmap);
        const auto used = bitmap->InUseRuns(0, bitmap->ClusterCount());
        ASSERT_TRUE(used);
        std::uint64_t at = 0;
        for (const ClusterRun& run : *used) {
            if (run.first > at) free_.push_back({at, run.first - at});
            at = run.first + run.count;
        }
        if (at < bitmap->ClusterCount()) free_.push_back({at, bitmap->ClusterCount() - at});
        used_ = *used;
        mftRecord92_ = *mft->map.RecordLocation(92, geometry_.BytesPerFileRecord);
    }

    // The byte offset of the n-th free cluster counted from the free runs' start.
    std::uint64_t FreeCluster(std::uint64_t n) const {
        for (const ClusterRun& run : free_) {
            if (n < run.count) return (run.first + n) * geometry_.BytesPerCluster;
            n -= run.count;
        }
        ADD_FAILURE() << "not that many free clusters";
        return 0;
    }
    void Plant(std::uint64_t at, ByteView record) { std::memcpy(bytes_.data() + at, record.data(), record.size()); }

    struct Scanned {
        DeepScanOutcome outcome;
        std::map<std::string, FoundFile> rows;  // by name
        std::vector<Error> damage;
        std::uint64_t failedReads = 0;  // reads that reached a bad range
        DeepScanState state;            // the last state written
    };
    // stopAtPump: the progress repaint (counted from 1) at which a stop is requested, as
    // Ctrl-C would; 0 for none. resume: a state to go on from.
    Scanned Scan(DeepScope scope, std::vector<ByteRange> bad = {}, int stopAtPump = 0,
                 const DeepScanState* resume = nullptr) {
        test::FaultyVolume volume(bytes_, bad);
        VolumeGeometry geometry = geometry_;
        Result<MftInfo> mft = ReadMftOwnRecord(volume, geometry);
        EXPECT_TRUE(mft);
        struct Sink final : DamageSink {
            void Damage(const Error& e) override { errors.push_back(e); }
            std::vector<Error> errors;
        } sink;
        Scanned s;
        DeepScanOptions options;
        options.scope = scope;
        options.readBytes = 64 << 10;  // many requests on a small image
        options.resume = resume;
        DeepScanCallbacks callbacks;
        callbacks.onCheckpoint = [&](const DeepScanState& state) { s.state = state; };
        callbacks.onFound = [&](const FoundFile& f) {
            EXPECT_TRUE(s.rows.emplace(f.name, f).second) << f.name << " listed twice";
        };
        callbacks.damage = &sink;
        std::stop_source stop;
        callbacks.stop = stop.get_token();
        struct StoppingReporter final : Reporter {
            void Log(std::string_view, LogColour) override {}
            void Pump() override {
                if (++pumps == stopAt) stop->request_stop();
            }
            int pumps = 0;
            int stopAt = 0;
            std::stop_source* stop = nullptr;
        } progress;
        progress.stopAt = stopAtPump;
        progress.stop = &stop;
        const Result<DeepScanOutcome> outcome = DeepScan(volume, geometry, *mft, nullptr, progress, options, callbacks);
        EXPECT_TRUE(outcome) << outcome.error().Message();
        if (outcome) s.outcome = *outcome;
        s.damage = sink.errors;
        for (const ByteRange& r : volume.Reads()) {
            s.failedReads += std::count_if(bad.begin(), bad.end(), [&](const ByteRange& b) {
                return r.offset < b.offset + b.length && b.offset < r.offset + r.length;
            }) != 0;
        }
        return s;
    }

    TDynamicCharArray bytes_;
    VolumeGeometry geometry_;
    std::vector<ClusterRun> free_;
    std::vector<ClusterRun> used_;
    std::uint64_t mftRecord92_ = 0;
};

TEST_F(DeepScanOnSample, FindsPlantedRecordsInFreeSpaceOnce) {
    ASSERT_GE(geometry_.BytesPerCluster, 1024u);
    const std::uint64_t folderRaw = 210 | (std::uint64_t{1} << 48);
    const std::uint64_t small = FreeCluster(3), big = FreeCluster(5), torn = FreeCluster(7), folder = FreeCluster(9),
                        copy = FreeCluster(11), liveCopy = FreeCluster(13), junk = FreeCluster(15);
    const TDynamicCharArray alpha = Record(1024, 200, 0x0001, u"alpha.txt", folderRaw);
    Plant(small, alpha);
    Plant(copy, alpha);  // a second copy of the same record is no second row
    Plant(big, Record(4096, 201, 0, u"big-record.txt", kRootReference));
    TDynamicCharArray tornRecord = Record(1024, 202, 0, u"torn.txt", kRootReference);
    tornRecord[1022] ^= 0x55;
    Plant(torn, tornRecord);
    Plant(folder, Record(1024, 210, 0x0003, u"Old Folder", kRootReference));
    // A copy of a deleted record of the live MFT: the MFT scan lists it already.
    Plant(liveCopy, ByteView(bytes_.data() + mftRecord92_, geometry_.BytesPerFileRecord));
    TDynamicCharArray notARecord = Record(1024, 204, 0, u"junk.txt", kRootReference);
    PutU32(notARecord, 28, 1000);
    Plant(junk, notARecord);
    // A record whose bytes run from one read request into the next (64 KiB each).
    std::optional<std::uint64_t> straddle;
    const std::uint64_t perRequest = (64 << 10) / geometry_.BytesPerCluster;
    for (const ClusterRun& run : free_) {
        for (std::uint64_t c = (run.first / perRequest + 1) * perRequest; c < run.first + run.count; c += perRequest) {
            if (c > run.first && c * geometry_.BytesPerCluster > junk) {
                straddle = c * geometry_.BytesPerCluster - 512;
                break;
            }
        }
        if (straddle) break;
    }
    ASSERT_TRUE(straddle);
    Plant(*straddle, Record(1024, 205, 0, u"straddle.txt", kRootReference));

    const Scanned s = Scan(DeepScope::FreeSpace);
    std::vector<std::string> names;
    for (const auto& [name, row] : s.rows) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"alpha.txt", "big-record.txt", "straddle.txt", "torn.txt"}));
    const struct {
        const char* name;
        std::uint64_t location;
        const char* folder;
        bool damaged;
    } expected[] = {
        {"alpha.txt", small, "\\Old Folder", false},
        {"big-record.txt", big, "\\", false},
        {"straddle.txt", *straddle, "\\", false},
        {"torn.txt", torn, "\\", true},
    };
    for (const auto& e : expected) {
        if (!s.rows.contains(e.name)) continue;
        const FoundFile& f = s.rows.at(e.name);
        EXPECT_EQ(f.location, e.location) << e.name;
        EXPECT_EQ(f.folder, e.folder) << e.name;
        EXPECT_TRUE(f.folderComplete) << e.name;
        EXPECT_EQ(f.source, RowSource::Carved) << e.name;
        EXPECT_EQ(f.damaged, e.damaged) << e.name;
        EXPECT_EQ(f.size, 5u) << e.name;
        EXPECT_EQ(f.condition.state, Condition::Intact) << e.name;
    }
    EXPECT_EQ(s.outcome.duplicates, 2u);  // the second copy of alpha.txt, the live record's copy
    EXPECT_EQ(s.outcome.damagedRecords, 1u);
    ASSERT_EQ(s.damage.size(), 1u);
    EXPECT_EQ(s.damage[0].offset, torn);
    EXPECT_EQ(s.damage[0].record, 202u);
    EXPECT_EQ(s.outcome.unreadableBytes, 0u);
    EXPECT_GT(s.outcome.bytesToRead, 0u);
    EXPECT_EQ(s.outcome.bytesRead, s.outcome.bytesToRead);
}

TEST_F(DeepScanOnSample, ADeletedRecordThatKeptNoNameIsListedByItsNumberWhileItHoldsData) {
    const auto nameless = [](std::uint32_t number, std::string_view data) {
        test::RecordBuilder b;
        b.Add(test::StandardInformationAttr(0x01D0000000000000ull, 0x01D0000000000001ull))
            .Add(test::ResidentDataAttr(TDynamicCharArray(data.begin(), data.end())));
        TDynamicCharArray r = b.Build();
        PutU16(r, 16, 2);
        PutU32(r, 24, 512);
        PutU32(r, 28, 1024);
        PutU32(r, 44, number);
        return r;
    };
    const std::uint64_t withData = FreeCluster(3);
    Plant(withData, nameless(207, "still here"));
    Plant(FreeCluster(5), nameless(208, ""));  // nothing left to recover: not listed

    const Scanned s = Scan(DeepScope::FreeSpace);
    ASSERT_EQ(s.rows.size(), 1u);
    ASSERT_TRUE(s.rows.contains("(record 207)"));
    const FoundFile& f = s.rows.at("(record 207)");
    EXPECT_EQ(f.location, withData);
    EXPECT_EQ(f.folder, "?");
    EXPECT_FALSE(f.folderComplete);
    EXPECT_TRUE(f.nameless);
    EXPECT_EQ(f.source, RowSource::Carved);
    EXPECT_EQ(f.size, 10u);
}

TEST_F(DeepScanOnSample, ClustersInUseAreReadOnlyForTheWholeVolume) {
    // The last cluster of a run in use that lies past the MFT's first records: live data.
    std::optional<std::uint64_t> inUse;
    for (const ClusterRun& run : used_) {
        const std::uint64_t at = (run.first + run.count - 1) * geometry_.BytesPerCluster;
        if (at > mftRecord92_ + (1 << 20)) inUse = at;
    }
    ASSERT_TRUE(inUse);
    Plant(*inUse, Record(1024, 206, 0, u"in-a-live-file.txt", kRootReference));
    EXPECT_FALSE(Scan(DeepScope::FreeSpace).rows.contains("in-a-live-file.txt"));
    const Scanned all = Scan(DeepScope::WholeVolume);
    ASSERT_TRUE(all.rows.contains("in-a-live-file.txt"));
    EXPECT_EQ(all.rows.at("in-a-live-file.txt").location, *inUse);
}

// A folder whose record is gone is named by its entry in an index block left in free
// space, its parent the same way, as long as the entry's sequence number is the one the
// child names. An index block or a record inside live data (read with the whole volume)
// names nothing and is named by nothing: it may be another volume's.
TEST_F(DeepScanOnSample, IndexBlocksInFreeSpaceNameCarvedFilesFoldersWhoseRecordsAreGone) {
    ASSERT_GE(geometry_.BytesPerCluster, 4096u);
    const auto folderEntry = [](std::uint64_t record, std::uint16_t sequence, std::uint64_t parent,
                                std::uint16_t parentSequence, std::u16string name) {
        test::IndexEntryFields e;
        e.record = record;
        e.sequence = sequence;
        e.parentRecord = parent;
        e.parentSequence = parentSequence;
        e.name = std::move(name);
        e.attributes = 0x10000000;
        return test::IndexEntryBytes(e);
    };
    const auto ref = [](std::uint64_t record, std::uint16_t sequence) { return (std::uint64_t{sequence} << 48) | record; };
    // The parent's block names "Gone" (220, sequence 3); the root's names "Gone parent".
    test::IndexBlockBuilder gone;
    gone.entries = {folderEntry(220, 3, 221, 1, u"Gone")};
    test::IndexBlockBuilder top;
    top.entries = {folderEntry(221, 1, 5, 5, u"Gone parent")};
    Plant(FreeCluster(20), gone.Build());
    Plant(FreeCluster(22), top.Build());
    // A block in a live file's cluster names "Hidden" (222).
    std::optional<std::uint64_t> inUse;
    for (const ClusterRun& run : used_) {
        const std::uint64_t at = (run.first + run.count - 1) * geometry_.BytesPerCluster;
        if (at > mftRecord92_ + (1 << 20)) inUse = at;
    }
    ASSERT_TRUE(inUse);
    test::IndexBlockBuilder hidden;
    hidden.entries = {folderEntry(222, 1, 5, 5, u"Hidden")};
    Plant(*inUse, hidden.Build());
    Plant(*inUse + 2048, Record(1024, 232, 0, u"in-a-live-file.txt", kRootReference));
    Plant(FreeCluster(24), Record(1024, 230, 0, u"in-gone.txt", ref(220, 3)));
    Plant(FreeCluster(24) + 1024, Record(1024, 231, 0, u"under-a-reused-number.txt", ref(220, 2)));
    Plant(FreeCluster(24) + 2048, Record(1024, 233, 0, u"in-hidden.txt", ref(222, 1)));

    for (const DeepScope scope : {DeepScope::FreeSpace, DeepScope::WholeVolume}) {
        const Scanned s = Scan(scope);
        const struct {
            const char* name;
            const char* folder;
            bool complete;
        } expected[] = {
            {"in-gone.txt", "\\Gone parent\\Gone", true},
            {"under-a-reused-number.txt", "?", false},
            {"in-hidden.txt", "?", false},
        };
        for (const auto& e : expected) {
            ASSERT_TRUE(s.rows.contains(e.name)) << e.name;
            EXPECT_EQ(s.rows.at(e.name).folder, e.folder) << e.name;
            EXPECT_EQ(s.rows.at(e.name).folderComplete, e.complete) << e.name;
        }
        // Its parent reference names the root, but of which volume is not known.
        EXPECT_EQ(s.rows.contains("in-a-live-file.txt"), scope == DeepScope::WholeVolume);
        if (scope == DeepScope::WholeVolume) {
            EXPECT_EQ(s.rows.at("in-a-live-file.txt").folder, "?");
            EXPECT_EQ(s.outcome.indexBlocks, 2u) << "the block in the live file is not taken";
        }
    }
}

// A stop (Ctrl-C) ends the pass after the request being read; what was found until then
// is still listed.
TEST_F(DeepScanOnSample, AStopListsWhatWasFoundUntilThen) {
    std::uint64_t freeClusters = 0;
    for (const ClusterRun& run : free_) freeClusters += run.count;
    const std::uint64_t early = FreeCluster(0), late = FreeCluster(freeClusters - 1);
    ASSERT_GT(late - early, 4u * (64 << 10)) << "the two lie several requests apart";
    Plant(early, Record(1024, 211, 0, u"early.txt", kRootReference));
    Plant(late, Record(1024, 212, 0, u"late.txt", kRootReference));
    const Scanned s = Scan(DeepScope::FreeSpace, {}, 2);  // after the first request's repaint
    EXPECT_TRUE(s.outcome.stopped);
    EXPECT_TRUE(s.rows.contains("early.txt"));
    EXPECT_FALSE(s.rows.contains("late.txt"));
    EXPECT_LT(s.outcome.bytesRead, s.outcome.bytesToRead);
    EXPECT_TRUE(Scan(DeepScope::FreeSpace).rows.contains("late.txt"));
}

TEST_F(DeepScanOnSample, AnUnreadableStretchIsCountedAndTheRestStillRead) {
    const std::uint64_t bad = FreeCluster(3), good = FreeCluster(40);
    Plant(bad, Record(1024, 207, 0, u"unreadable.txt", kRootReference));
    Plant(good, Record(1024, 208, 0, u"readable.txt", kRootReference));
    const Scanned s = Scan(DeepScope::FreeSpace, {{bad, 4096}});
    EXPECT_FALSE(s.rows.contains("unreadable.txt"));
    EXPECT_TRUE(s.rows.contains("readable.txt"));
    EXPECT_EQ(s.outcome.unreadableBytes, 4096u);
}

}  // namespace
}  // namespace brevinor

namespace brevinor {
namespace {

TEST_F(DeepScanOnSample, CarvedLocationsAreThoseOutsideTheLiveMftOrLeftInItsFreeSlots) {
    test::FaultyVolume before(bytes_);
    Result<MftInfo> mft = ReadMftOwnRecord(before, geometry_);
    ASSERT_TRUE(mft);
    const std::uint64_t root = *mft->map.RecordLocation(5, geometry_.BytesPerFileRecord);
    EXPECT_TRUE(IsCarvedLocation(before, geometry_, *mft, FreeCluster(3)));
    EXPECT_FALSE(IsCarvedLocation(before, geometry_, *mft, root));          // in use, and so says the bitmap
    EXPECT_FALSE(IsCarvedLocation(before, geometry_, *mft, mftRecord92_));  // a deleted file of the live MFT
    // The same free slot holding a record still marked in use: left from a former MFT.
    PutU16(bytes_, mftRecord92_ + 22, 0x0001);
    test::FaultyVolume after(bytes_);
    EXPECT_TRUE(IsCarvedLocation(after, geometry_, *mft, mftRecord92_));
    // and the deep scan lists it, from where it lies.
    const Scanned s = Scan(DeepScope::FreeSpace);
    ASSERT_TRUE(s.rows.contains("fragmented.bin"));
    EXPECT_EQ(s.rows.at("fragmented.bin").location, mftRecord92_);
    EXPECT_EQ(s.rows.at("fragmented.bin").source, RowSource::Carved);
}

}  // namespace
}  // namespace brevinor

namespace brevinor {
namespace {

// The MFT walk, the deep scan and the folder index walk as scan --deep chains them, on an
// image in memory: the rows only folder indexes name, and the deep scan's outcome.
struct IndexRows {
    std::vector<FoundFile> rows;
    std::vector<FoundFile> carved;
    DeepScanOutcome deep;
};
IndexRows ScanIndexesDeeply(ByteView image) {
    IndexRows out;
    test::FaultyVolume volume(TDynamicCharArray(image.begin(), image.end()));
    Result<VolumeGeometry> geometry = DeriveGeometry(image.first(512));
    EXPECT_TRUE(geometry);
    if (!geometry) return out;
    Result<MftInfo> mft = ReadMftOwnRecord(volume, *geometry);
    EXPECT_TRUE(mft);
    if (!mft) return out;
    mft->ApplyTo(*geometry);
    std::optional<PathTable> folders;
    std::optional<IndexSlackScan> indexes;
    ScanOptions options;
    options.folderIndexSlack = true;
    ScanCallbacks callbacks;
    callbacks.onFolders = [&](PathTable&& f) { folders.emplace(std::move(f)); };
    callbacks.onFolderIndexes = [&](IndexSlackScan&& i) { indexes.emplace(std::move(i)); };
    NullReporter progress;
    ScanForDeletedFiles(volume, *geometry, *mft, progress, options, callbacks);
    EXPECT_TRUE(folders && indexes);
    if (!folders || !indexes) return out;
    DeepScanCallbacks deepCallbacks;
    deepCallbacks.onIndexBlock = [&](ByteView block, std::uint64_t at) { indexes->NoteFreeSpaceBlock(block, at); };
    deepCallbacks.liveIndexes = &*indexes;
    deepCallbacks.onFound = [&](const FoundFile& f) { out.carved.push_back(f); };
    const Result<DeepScanOutcome> deep = DeepScan(volume, *geometry, *mft, &*folders, progress, {}, deepCallbacks);
    EXPECT_TRUE(deep);
    if (deep) out.deep = *deep;
    indexes->Finish(*folders, [&](const FoundFile& f) { out.rows.push_back(f); });
    return out;
}

// A deleted folder whose record was reused is still named in its parent's live index
// (here: in the slack of a live block of /reports). A carved deleted file inside it gets
// its path from there; a carved file still marked in use (a former MFT's) does not, as the
// live index is this volume's.
TEST(DeepScanIndexBlocks, LiveFoldersIndexNamesADeletedFolderOfACarvedFile) {
    const std::string path = test::FixtureImage("reusedindex");
    if (!PathExists(path)) FAIL() << test::MissingFixture("reusedindex");
    TDynamicCharArray image = test::ReadWholeFile(path);
    const IndexRows before = ScanIndexesDeeply(image);
    ASSERT_FALSE(before.rows.empty());
    const FoundFile& sample = before.rows.front();
    const FileReference reports = sample.parent;

    // A live block of /reports with room in its slack, inside one sector.
    Result<VolumeGeometry> geometry = DeriveGeometry(ByteView(image.data(), 512));
    ASSERT_TRUE(geometry);
    constexpr std::size_t kBlock = 4096;
    test::IndexEntryFields folder;
    folder.record = 260;
    folder.sequence = 2;
    folder.parentRecord = reports.record;
    folder.parentSequence = reports.sequence;
    folder.name = u"Deleted sub";
    folder.attributes = 0x10000000;
    const TDynamicCharArray entry = test::IndexEntryBytes(folder);
    std::optional<std::uint64_t> slot;
    for (std::uint64_t at = 0; at + kBlock <= image.size() && !slot; at += geometry->BytesPerCluster) {
        if (std::memcmp(image.data() + at, "INDX", 4) != 0) continue;
        const Result<IndexNode> node = FindIndexEntriesInBlock(ByteView(image.data() + at, kBlock));
        if (!node || node->entries.empty() || node->entries.front().parent.record != reports.record) continue;
        const std::uint64_t usedEnd = 24 + ReadU32(ByteView(image.data() + at, kBlock), 28);
        const std::uint64_t from = (usedEnd / 512 + 1) * 512 + 8;
        if (from + entry.size() <= kBlock - 512 + 500) slot = at + from;
    }
    ASSERT_TRUE(slot) << "no block of /reports with a free sector in its slack";
    std::memcpy(image.data() + *slot, entry.data(), entry.size());

    // Two carved records in free space (the image's last clusters), under 260/2.
    const std::uint64_t subRaw = (std::uint64_t{2} << 48) | 260;
    const std::uint64_t free = image.size() / geometry->BytesPerCluster * geometry->BytesPerCluster - 8 * 4096;
    const TDynamicCharArray deleted = Record(1024, 300, 0x0000, u"inside-deleted-sub.txt", subRaw);
    const TDynamicCharArray formerMft = Record(1024, 301, 0x0001, u"former-mft-file.txt", subRaw);
    std::memcpy(image.data() + free, deleted.data(), deleted.size());
    std::memcpy(image.data() + free + 1024, formerMft.data(), formerMft.size());

    const IndexRows after = ScanIndexesDeeply(image);
    std::map<std::string, std::string> folders;
    for (const FoundFile& f : after.carved) folders[f.name] = f.folder;
    ASSERT_TRUE(folders.contains("inside-deleted-sub.txt"));
    ASSERT_TRUE(folders.contains("former-mft-file.txt"));
    EXPECT_EQ(folders["inside-deleted-sub.txt"], sample.folder + "\\Deleted sub");
    EXPECT_EQ(folders["former-mft-file.txt"], "?");
}

// A folder's index blocks moved into free space (its live blocks wiped, as when a folder
// is deleted and its index clusters freed): the files they name whose records were
// reused come back from the free-space copies, once however many copies there are, and
// with the locations of the copies.
TEST(DeepScanIndexBlocks, BlocksInFreeSpaceNameReusedFilesOnce) {
    const std::string path = test::FixtureImage("reusedindex");
    if (!PathExists(path)) FAIL() << test::MissingFixture("reusedindex");
    TDynamicCharArray image = test::ReadWholeFile(path);

    const IndexRows before = ScanIndexesDeeply(image);
    std::map<std::string, const FoundFile*> expected;  // the rows that kept their reference
    for (const FoundFile& f : before.rows) {
        if (f.recordNumber != 0) expected.emplace(f.name, &f);
    }
    ASSERT_GE(expected.size(), 5u);
    const std::uint64_t folder = expected.begin()->second->parent.record;

    // The live folder's index blocks: every INDX block whose entries are in that folder.
    Result<VolumeGeometry> geometry = DeriveGeometry(ByteView(image.data(), 512));
    ASSERT_TRUE(geometry);
    const std::uint64_t cluster = geometry->BytesPerCluster;
    constexpr std::size_t kBlock = 4096;
    std::vector<std::uint64_t> blocks;
    for (std::uint64_t at = 0; at + kBlock <= image.size(); at += std::min<std::uint64_t>(cluster, kBlock)) {
        if (std::memcmp(image.data() + at, "INDX", 4) != 0) continue;
        const Result<IndexNode> node = FindIndexEntriesInBlock(ByteView(image.data() + at, kBlock));
        if (node && !node->entries.empty() && node->entries.front().parent.record == folder) blocks.push_back(at);
    }
    ASSERT_FALSE(blocks.empty());

    // Free clusters for the copies, far from everything in use.
    test::FaultyVolume volume(image);
    Result<MftInfo> mft = ReadMftOwnRecord(volume, *geometry);
    ASSERT_TRUE(mft);
    const MftRecordReader records(volume, mft->map, geometry->BytesPerFileRecord);
    Result<ClusterBitmap> bitmap = ClusterBitmap::Open(volume, records, geometry->BytesPerCluster);
    ASSERT_TRUE(bitmap);
    const auto used = bitmap->InUseRuns(0, bitmap->ClusterCount());
    ASSERT_TRUE(used);
    std::uint64_t freeStart = 0, freeClusters = 0;
    std::uint64_t at = 0;
    for (const ClusterRun& run : *used) {
        if (run.first - at > freeClusters) freeStart = at, freeClusters = run.first - at;
        at = run.first + run.count;
    }
    if (bitmap->ClusterCount() - at > freeClusters) freeStart = at, freeClusters = bitmap->ClusterCount() - at;
    const std::size_t copies = blocks.size() + 1;  // the first block twice
    ASSERT_GE(freeClusters * cluster, (copies + 2) * kBlock);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> planted;  // [begin, end) of each copy
    for (std::size_t k = 0; k < copies; ++k) {
        const std::uint64_t from = blocks[k % blocks.size()];
        const std::uint64_t to = freeStart * cluster + (k + 1) * kBlock;
        std::memcpy(image.data() + to, image.data() + from, kBlock);
        planted.emplace_back(to, to + kBlock);
    }
    for (const std::uint64_t from : blocks) std::memset(image.data() + from, 0, kBlock);

    const IndexRows after = ScanIndexesDeeply(image);
    EXPECT_EQ(after.deep.indexBlocks, before.deep.indexBlocks + copies);
    std::map<std::string, int> seen;
    for (const FoundFile& f : after.rows) {
        if (++seen[f.name] > 1) ADD_FAILURE() << f.name << " listed twice";
        const auto want = expected.find(f.name);
        if (want == expected.end()) {
            ADD_FAILURE() << f.name << " was not among the rows the live index gave";
            continue;
        }
        EXPECT_EQ(f.source, RowSource::Index) << f.name;
        EXPECT_EQ(f.recordNumber, want->second->recordNumber) << f.name;
        EXPECT_EQ(f.sequence, want->second->sequence) << f.name;
        EXPECT_EQ(f.size, want->second->size) << f.name;
        EXPECT_EQ(f.changeTime, want->second->changeTime) << f.name;
        EXPECT_EQ(f.folder, want->second->folder) << f.name;
        EXPECT_TRUE(std::any_of(planted.begin(), planted.end(),
                                [&](const auto& p) { return f.location >= p.first && f.location < p.second; }))
            << f.name << " at " << f.location;
    }
    for (const auto& [name, row] : expected) EXPECT_TRUE(seen.contains(name)) << name << " not listed";
}

// A bad area is skipped with growing steps and come back to at the end: the records in the
// good bytes the steps jumped over are found all the same, only the area's own free bytes
// are lost and named, and it costs a few dozen failed reads, not one per 4 KiB. A scan
// stopped after the skip and resumed from its state ends with the same rows.
TEST_F(DeepScanOnSample, ABadAreaIsSkippedThenComeBackToLosingOnlyItsOwnBytes) {
    // Inside the largest free run, so that no structure the scan needs is in it.
    const ClusterRun largest = *std::max_element(free_.begin(), free_.end(), [](const ClusterRun& a, const ClusterRun& b) {
        return a.count < b.count;
    });
    const std::uint64_t runBytes = largest.count * geometry_.BytesPerCluster;
    ASSERT_GE(runBytes, 512u << 10) << "the sample has too little free space";
    const ByteRange bad{largest.first * geometry_.BytesPerCluster + 16 * 4096, runBytes / 2};
    const std::uint64_t badEnd = bad.offset + bad.length;
    std::uint64_t freeInBad = 0;
    std::optional<std::uint64_t> afterBad;
    std::uint64_t insideBad = 0;
    for (const ClusterRun& run : free_) {
        const std::uint64_t from = run.first * geometry_.BytesPerCluster;
        const std::uint64_t to = (run.first + run.count) * geometry_.BytesPerCluster;
        const std::uint64_t a = std::max(from, bad.offset), b = std::min(to, badEnd);
        if (a < b) {
            freeInBad += b - a;
            if (insideBad == 0 && b - a >= 8192) insideBad = a + 4096;
        }
        if (!afterBad && to >= badEnd + 2 * 4096) afterBad = std::max(from, badEnd + 4096);
    }
    ASSERT_TRUE(afterBad && insideBad != 0) << "the sample has too little free space";
    Plant(bad.offset - 8192, Record(1024, 220, 0, u"before.txt", kRootReference));
    Plant(insideBad, Record(1024, 221, 0, u"inside.txt", kRootReference));
    Plant(*afterBad, Record(1024, 222, 0, u"after.txt", kRootReference));

    const Scanned s = Scan(DeepScope::FreeSpace, {bad});
    EXPECT_TRUE(s.rows.contains("before.txt"));
    EXPECT_TRUE(s.rows.contains("after.txt"));
    EXPECT_FALSE(s.rows.contains("inside.txt"));
    EXPECT_EQ(s.outcome.unreadableBytes, freeInBad);
    std::uint64_t named = 0;
    for (const Error& e : s.damage) {
        EXPECT_GE(e.offset, bad.offset);
        EXPECT_LE(e.offset, badEnd);
        named += std::stoull(e.found);
    }
    EXPECT_EQ(named, freeInBad);
    EXPECT_LE(s.failedReads, 40u);
    EXPECT_TRUE(s.state.skipped.empty());

    // Stopped once the bad area was skipped, before the come-back.
    Scanned stopped;
    for (int pump = 2; pump < 400; ++pump) {
        stopped = Scan(DeepScope::FreeSpace, {bad}, pump);
        if (!stopped.outcome.stopped || !stopped.state.skipped.empty()) break;
    }
    ASSERT_TRUE(stopped.outcome.stopped);
    ASSERT_FALSE(stopped.state.skipped.empty());
    const Scanned resumed = Scan(DeepScope::FreeSpace, {bad}, 0, &stopped.state);
    EXPECT_EQ(resumed.outcome.unreadableBytes, freeInBad);
    std::vector<std::string> names, resumedNames;
    for (const auto& [name, row] : s.rows) names.push_back(name);
    for (const auto& [name, row] : resumed.rows) resumedNames.push_back(name);
    EXPECT_EQ(resumedNames, names);
}

}  // namespace
}  // namespace brevinor
