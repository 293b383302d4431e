// The deep scan: FILE records recognised among arbitrary bytes (hand-made headers, torn
// sectors, both record sizes), and the pass over a volume's free space, on the sample
// image with records planted in its free and used clusters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

#include "common/Reporter.h"
#include "platform/OutputFile.h"
#include "scan/DeepScan.h"
#include "scan/RecordCarver.h"
#include "tests/support/FaultyVolume.h"
#include "tests/support/Fixtures.h"
#include "tests/support/RecordBuilder.h"
#include "volume/BootSector.h"
#include "volume/ClusterBitmap.h"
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
    };
    Scanned Scan(DeepScope scope, std::vector<ByteRange> bad = {}) {
        test::FaultyVolume volume(bytes_, std::move(bad));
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
        DeepScanCallbacks callbacks;
        callbacks.onFound = [&](const FoundFile& f) {
            EXPECT_TRUE(s.rows.emplace(f.name, f).second) << f.name << " listed twice";
        };
        callbacks.damage = &sink;
        NullReporter progress;
        const Result<DeepScanOutcome> outcome = DeepScan(volume, geometry, *mft, nullptr, progress, options, callbacks);
        EXPECT_TRUE(outcome) << outcome.error().Message();
        if (outcome) s.outcome = *outcome;
        s.damage = sink.errors;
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
