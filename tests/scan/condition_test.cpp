// A deleted file's condition from the cluster bitmap: which clusters count (not sparse
// ones, not those past the initialized size), the share and its rounding, the texts, and a
// record's stream read from its $DATA.
#include <gtest/gtest.h>

#include "platform/MapFile.h"
#include "platform/UnreadMapVolume.h"
#include "scan/Condition.h"
#include "tests/support/RecordBuilder.h"
#include "volume/UpdateSequence.h"

namespace brevinor {
namespace {

constexpr std::uint32_t kCluster = 4096;

// A volume of 64 clusters whose bitmap (8 bytes) lies in cluster 1 with the given
// clusters in use.
struct Volume {
    explicit Volume(std::initializer_list<std::uint64_t> inUse) : memory(TDynamicCharArray(64 * kCluster, 0)) {
        for (const std::uint64_t c : inUse) memory.Bytes()[kCluster + c / 8] |= static_cast<std::uint8_t>(1u << (c % 8));
    }
    ClusterBitmap Bitmap() { return ClusterBitmap(memory, {{0, kCluster, 8, false}}, 8, 64); }
    MemoryVolume memory;
};

Extent OnVolume(std::uint64_t streamCluster, std::uint64_t lcn, std::uint64_t clusters) {
    return {streamCluster * kCluster, lcn * kCluster, clusters * kCluster, false};
}
Extent Sparse(std::uint64_t streamCluster, std::uint64_t clusters) {
    return {streamCluster * kCluster, 0, clusters * kCluster, true};
}

TEST(Condition, ShareOfTakenClustersAndItsText) {
    const struct {
        std::uint64_t counted, taken;
        Condition state;
        int percent;
        const char* text;
    } cases[] = {
        {0, 0, Condition::Intact, 0, "Intact"},
        {8, 0, Condition::Intact, 0, "Intact"},
        {8, 4, Condition::PartlyOverwritten, 50, "Partly overwritten (50 %)"},
        {8, 3, Condition::PartlyOverwritten, 38, "Partly overwritten (38 %)"},
        {1000, 1, Condition::PartlyOverwritten, 1, "Partly overwritten (1 %)"},    // never 0 %
        {1000, 999, Condition::PartlyOverwritten, 99, "Partly overwritten (99 %)"},  // never 100 %
        {8, 8, Condition::Overwritten, 100, "Overwritten"},
        {UINT64_MAX, UINT64_MAX / 2, Condition::PartlyOverwritten, 50, "Partly overwritten (50 %)"},
    };
    for (const auto& c : cases) {
        const FileCondition condition = ConditionOf({c.counted, c.taken});
        EXPECT_EQ(condition.state, c.state) << c.counted << " " << c.taken;
        EXPECT_EQ(condition.percent, c.percent) << c.counted << " " << c.taken;
        EXPECT_EQ(ConditionText(condition), c.text);
    }
    EXPECT_EQ(ConditionText({}), "Unknown");
    EXPECT_EQ(ConditionShortcoming({Condition::Intact, 0}), "");
    EXPECT_EQ(ConditionShortcoming({Condition::PartlyOverwritten, 37}),
              "Partly overwritten (37 %): 37 % of its clusters now belong to other files");
    for (const Condition c : {Condition::Intact, Condition::PartlyOverwritten, Condition::Overwritten, Condition::Unknown}) {
        EXPECT_EQ(ConditionFromKeyword(ConditionKeyword(c)), c);
    }
    EXPECT_FALSE(ConditionFromKeyword("partly"));
}

TEST(Condition, CountsOnlyClustersThatHoldTheFilesBytes) {
    Volume v({10, 11, 20, 30, 31, 32, 33, 63});
    ClusterBitmap bitmap = v.Bitmap();
    const std::vector<Extent> extents = {OnVolume(0, 10, 4), Sparse(4, 4), OnVolume(8, 30, 4), OnVolume(12, 60, 8)};
    const struct {
        const char* what;
        std::uint64_t initialized;
        std::uint64_t counted, taken;
    } cases[] = {
        {"all of it", 20 * kCluster, 16, 11},  // 10, 11, 30-33, 63 taken; 64-67 lie past the volume
        {"nothing initialized", 0, 0, 0},
        {"the first run only", 4 * kCluster, 4, 2},
        {"into the first cluster only", 1, 1, 1},
        {"up to the sparse run's end", 8 * kCluster, 4, 2},
        {"one byte into the third run", 8 * kCluster + 1, 5, 3},
    };
    for (const auto& c : cases) {
        const auto tally = TallyStreamClusters(extents, c.initialized, kCluster, bitmap);
        ASSERT_TRUE(tally) << c.what;
        EXPECT_EQ(tally->counted, c.counted) << c.what;
        EXPECT_EQ(tally->taken, c.taken) << c.what;
    }
    // The same as byte ranges of the file, cut at its size.
    const auto ranges = TakenStreamRanges(extents, 19 * kCluster + 100, 20 * kCluster, kCluster, bitmap);
    ASSERT_TRUE(ranges);
    EXPECT_EQ(*ranges, (std::vector<ByteRange>{{0, 2 * kCluster},
                                               {8 * kCluster, 4 * kCluster},
                                               {15 * kCluster, 4 * kCluster + 100}}));
}

TEST(Condition, OfARecordsUnnamedData) {
    Volume v({5, 6});
    ClusterBitmap bitmap = v.Bitmap();
    const auto record = [](TDynamicCharArray data) {
        test::RecordBuilder b;
        b.Add(test::StandardInformationAttr(1, 2)).Add(test::FileNameAttr(u"a.bin", 1)).Add(std::move(data));
        TDynamicCharArray r = b.Build();
        EXPECT_TRUE(ApplyUpdateSequence(r).ok());
        return r;
    };
    const auto assess = [&](TDynamicCharArray data, ClusterBitmap* with) {
        StreamClusters stream;
        ReadStreamClusters(record(std::move(data)), 40, nullptr, v.memory, kCluster, stream);
        return AssessCondition(stream, with, kCluster);
    };
    // Runs: 4 clusters at 4 (5 and 6 taken), then 4 at 20.
    const TDynamicCharArray runs = {0x11, 0x04, 0x04, 0x11, 0x04, 0x10, 0x00};
    EXPECT_EQ(assess(test::NonResidentDataAttr(runs, 8 * kCluster, 0, 7), &bitmap),
              (FileCondition{Condition::PartlyOverwritten, 25}));
    EXPECT_EQ(assess(test::NonResidentDataAttr(runs, 8 * kCluster, 0, 7), nullptr), FileCondition{});
    // Resident data needs no bitmap.
    EXPECT_EQ(assess(test::ResidentDataAttr({1, 2, 3}), nullptr), (FileCondition{Condition::Intact, 0}));
    const TDynamicCharArray broken = {0x19, 0x04};  // a 9-byte length field
    EXPECT_EQ(assess(test::NonResidentDataAttr(broken, 8 * kCluster, 0, 7), &bitmap), FileCondition{});
}

// A file compressed by Windows' overlay filter: its unnamed stream is sparse, its bytes
// lie in WofCompressedData, whose clusters are the ones that tell its condition.
TEST(Condition, OfAWofFileIsThatOfItsCompressedStream) {
    Volume v({5, 6});
    ClusterBitmap bitmap = v.Bitmap();
    // Two clusters at 5, named WofCompressedData: the name goes before the runs.
    TDynamicCharArray wof = test::NonResidentDataAttr({0x11, 0x02, 0x05, 0x00}, 2 * kCluster, 0, 1);
    const std::u16string name = u"WofCompressedData";
    TDynamicCharArray nameBytes;
    for (const char16_t c : name) {
        nameBytes.push_back(static_cast<std::uint8_t>(c));
        nameBytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    nameBytes.resize(40, 0);  // 34 bytes, to the next multiple of 8
    wof.insert(wof.begin() + 64, nameBytes.begin(), nameBytes.end());
    wof[9] = static_cast<std::uint8_t>(name.size());
    test::PutU16(wof, 10, 64);
    test::PutU16(wof, 32, 104);
    test::PutU32(wof, 4, static_cast<std::uint32_t>(wof.size()));
    // A resident reparse point: tag 0x80000017, per-file provider, LZX.
    TDynamicCharArray reparse(24, 0);
    test::PutU32(reparse, 0, 0xC0);
    test::PutU32(reparse, 16, 24);
    test::PutU16(reparse, 20, 24);
    // Tag, data length 16 (and 16 reserved bits), version, provider, its version, algorithm.
    for (const std::uint32_t field : {0x80000017u, 16u, 1u, 2u, 1u, 1u}) {
        const std::size_t at = reparse.size();
        reparse.resize(at + 4);
        test::PutU32(reparse, at, field);
    }
    test::PutU32(reparse, 4, static_cast<std::uint32_t>(reparse.size()));
    const TDynamicCharArray sparse = test::NonResidentDataAttr({0x01, 0x08, 0x00}, 8 * kCluster, 0, 7, 0x8000);

    const auto assess = [&](bool withReparse) {
        test::RecordBuilder b;
        b.Add(test::StandardInformationAttr(1, 2)).Add(test::FileNameAttr(u"a.exe", 1)).Add(sparse).Add(wof);
        if (withReparse) b.Add(reparse);
        TDynamicCharArray r = b.Build();
        EXPECT_TRUE(ApplyUpdateSequence(r).ok());
        StreamClusters stream;
        ReadStreamClusters(r, 40, nullptr, v.memory, kCluster, stream);
        return AssessCondition(stream, &bitmap, kCluster);
    };
    EXPECT_EQ(assess(true), (FileCondition{Condition::Overwritten, 100}));
    // Without the reparse point the named stream is just a stream: the sparse file is intact.
    EXPECT_EQ(assess(false), (FileCondition{Condition::Intact, 0}));
}

// A map file's unread bytes: only bytes that hold the file's data count (not sparse runs,
// not clusters wholly past the initialized size), whatever the bitmap says, unless every
// cluster is taken.
TEST(Condition, UnreadOnTheImage) {
    Volume v({30, 31, 32, 33});
    ClusterBitmap bitmap = v.Bitmap();
    // A stream of 10 clusters: 4 at cluster 20, 2 sparse, 4 at cluster 40; initialized up
    // to 100 bytes into its ninth cluster, so its tenth (cluster 43) holds none of its data.
    StreamClusters stream;
    stream.kind = StreamClusters::Kind::NonResident;
    stream.size = 10 * kCluster;
    stream.initializedSize = 8 * kCluster + 100;
    stream.extents = {OnVolume(0, 20, 4), Sparse(4, 2), OnVolume(6, 40, 4)};
    struct Case {
        const char* name;
        std::vector<ByteRange> unread;
        FileCondition condition;
        std::uint64_t unreadBytes;
    };
    const Case cases[] = {
        {"nothing unread", {}, {Condition::Intact, 0}, 0},
        {"one cluster of seven", {{21 * kCluster, kCluster}}, {Condition::Unread, 14}, kCluster},
        {"one byte", {{40 * kCluster + 5, 1}}, {Condition::Unread, 1}, 1},
        {"all but one byte", {{20 * kCluster, 4 * kCluster}, {40 * kCluster, 3 * kCluster - 1}}, {Condition::Unread, 99},
         7 * kCluster - 1},
        {"every cluster of data", {{20 * kCluster, 4 * kCluster}, {40 * kCluster, 3 * kCluster}},
         {Condition::Unread, 100}, 7 * kCluster},
        {"only past the initialized size", {{43 * kCluster, kCluster}}, {Condition::Intact, 0}, 0},
        {"only other files' clusters", {{24 * kCluster, 16 * kCluster}}, {Condition::Intact, 0}, 0},
    };
    for (const Case& c : cases) {
        std::string map = "0 +\n";
        std::uint64_t at = 0;
        for (const ByteRange& r : c.unread) {
            if (r.offset > at) map += std::to_string(at) + " " + std::to_string(r.offset - at) + " +\n";
            map += std::to_string(r.offset) + " " + std::to_string(r.length) + " -\n";
            at = r.offset + r.length;
        }
        map += std::to_string(at) + " " + std::to_string(64 * kCluster - at) + " +\n";
        const UnreadMapVolume volume(std::make_unique<MemoryVolume>(TDynamicCharArray(64 * kCluster, 0)),
                                     std::make_shared<const UnreadMap>(ParseMapFile(map, "m").value()));
        EXPECT_EQ(AssessCondition(stream, &bitmap, kCluster, &volume), c.condition) << c.name;
        // With no bitmap the unread share is still known.
        EXPECT_EQ(AssessCondition(stream, nullptr, kCluster, &volume).state,
                  c.unreadBytes == 0 ? Condition::Unknown : Condition::Unread)
            << c.name;
        StreamUnreadBytes bytes;
        FindUnreadStreamBytes(stream, volume, kCluster, bytes);
        EXPECT_EQ(bytes.counted, 7 * kCluster) << c.name;
        EXPECT_EQ(bytes.UnreadTotal(), c.unreadBytes) << c.name;
    }
    EXPECT_EQ(ConditionShortcoming({Condition::Unread, 14}),
              "Unread on the image: 14 % of its bytes were never read from the disk (the map file marks them unread)");
    EXPECT_EQ(ConditionFromKeyword("unread"), Condition::Unread);
    // Overwritten altogether: what was read of it would not be its data anyway.
    StreamClusters taken = stream;
    taken.extents = {OnVolume(0, 30, 4)};
    taken.initializedSize = taken.size = 4 * kCluster;
    const UnreadMapVolume all(std::make_unique<MemoryVolume>(TDynamicCharArray(64 * kCluster, 0)),
                              std::make_shared<const UnreadMap>(ParseMapFile("0 +\n0 262144 -\n", "m").value()));
    EXPECT_EQ(AssessCondition(taken, &bitmap, kCluster, &all), (FileCondition{Condition::Overwritten, 100}));
}

}  // namespace
}  // namespace brevinor
