// The run-list decoder on bytes alone, and ProcessDataRuns reading runs from a volume in memory.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "platform/Volume.h"
#include "volume/DataRuns.h"
#include "recovery/StreamPlan.h"
#include "recovery/StreamReader.h"
#include "volume/UpdateSequence.h"
#include "tests/support/RecordBuilder.h"
#include "tests/support/RecordingReporter.h"

#include <algorithm>

namespace brevinor {
namespace {

// ok is whether decoding should succeed. runs are compared only when it does.
struct DecodeCase {
    const char* what;
    TDynamicCharArray bytes;
    std::vector<DataRun> runs;
    bool ok;
};

// A sparse run has no location, so its LCN is left 0 and only the count matters.
DataRun Extent(std::int64_t lcn, std::uint64_t count) { return {lcn, count, false}; }
DataRun Sparse(std::uint64_t count) { return {0, count, true}; }

// In each header byte the low nibble gives the length field's byte count and the high nibble the
// offset field's. For example, 0x21 0x18 0x34 0x56 is 24 clusters at 0x5634. A later 0x11 0x10
// 0xF0 moves back 16, to 0x5624. Only later offsets are signed. Decoding ends at a 0 header or at
// the end of the bytes. It fails on a field crossing the end, a field over 8 bytes, or an LCN
// outside 0..INT64_MAX.
TEST(DecodeDataRuns, Table) {
    const std::vector<DecodeCase> cases = {
        {"empty bytes", {}, {}, true},
        {"first byte 0", {0x00, 0x21, 0x18}, {}, true},
        {"one run", {0x21, 0x18, 0x34, 0x56, 0x00}, {Extent(0x5634, 24)}, true},
        {"later run signed, back 16", {0x21, 0x18, 0x34, 0x56, 0x11, 0x10, 0xF0, 0x00}, {Extent(0x5634, 24), Extent(0x5624, 16)}, true},
        {"sparse: no offset bytes", {0x01, 0x10, 0x00}, {Sparse(16)}, true},
        {"sparse: offset byte 0", {0x11, 0x05, 0x00, 0x00}, {Sparse(5)}, true},
        {"later 0x80 moves back 128", {0x21, 0x01, 0x00, 0x02, 0x11, 0x01, 0x80}, {Extent(0x200, 1), Extent(0x180, 1)}, true},
        {"later 0x7F moves forward 127", {0x21, 0x01, 0x00, 0x02, 0x11, 0x01, 0x7F}, {Extent(0x200, 1), Extent(0x27F, 1)}, true},
        {"later FF FF FF FF moves back 1", {0x21, 0x01, 0x00, 0x02, 0x41, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}, {Extent(0x200, 1), Extent(0x1FF, 1)}, true},
        {"later eight FF bytes move back 1", {0x21, 0x01, 0x00, 0x02, 0x81, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {Extent(0x200, 1), Extent(0x1FF, 1)}, true},
        {"first run unsigned: 00 00 80", {0x31, 0x01, 0x00, 0x00, 0x80}, {Extent(0x800000, 1)}, true},
        {"first run unsigned: 0x80", {0x11, 0x01, 0x80}, {Extent(0x80, 1)}, true},
        {"L = 0 moves the LCN", {0x20, 0x00, 0x02, 0x11, 0x01, 0x10}, {Extent(0x200, 0), Extent(0x210, 1)}, true},
        {"sparse run between keeps the LCN", {0x21, 0x01, 0x00, 0x02, 0x01, 0x05, 0x11, 0x01, 0x10}, {Extent(0x200, 1), Sparse(5), Extent(0x210, 1)}, true},
        {"five-byte length taken in full", {0x15, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01}, {Extent(1, 0x100000000)}, true},
        {"ends with the bytes, no 0 header", {0x21, 0x18, 0x34, 0x56}, {Extent(0x5634, 24)}, true},
        {"offset crosses the end", {0x21, 0x18, 0x34}, {}, false},
        {"length crosses the end after a run", {0x11, 0x01, 0x10, 0x02, 0x01}, {Extent(0x10, 1)}, false},
        {"length field of 9 bytes", {0x09, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0}, {}, false},
        {"offset field of 9 bytes", {0x91, 0x01, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0}, {}, false},
        {"first run above the signed range", {0x81, 0x01, 0, 0, 0, 0, 0, 0, 0, 0x80}, {}, false},
        {"LCN leaves the signed range", {0x81, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x11, 0x01, 0x01}, {Extent(0x7FFFFFFFFFFFFFFF, 1)}, false},
        {"LCN goes below 0", {0x11, 0x01, 0x10, 0x11, 0x01, 0x80}, {Extent(0x10, 1)}, false},
    };
    for (const auto& c : cases) {
        const Result<std::vector<DataRun>> got = DecodeDataRuns(c.bytes);
        // On a failure the decoder's message is printed beside the case name.
        EXPECT_EQ(got.ok(), c.ok) << c.what << ": " << (got ? "" : got.error().Message());
        if (got) EXPECT_EQ(*got, c.runs) << c.what;
    }
}

// A volume of 64 clusters of 16 bytes; every byte tells where it lies.
constexpr std::uint32_t kCluster = 16;
// i * 7 alone repeats every 256 bytes; adding i / 256 makes each 256-byte block differ, so a
// cluster read from the wrong place shows up.
MemoryVolume PatternVolume() {
    TDynamicCharArray bytes(64 * kCluster);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    return MemoryVolume(std::move(bytes));
}

// The bytes of clusters [first, first + count) of the pattern volume.
TDynamicCharArray Clusters(MemoryVolume& volume, std::size_t first, std::size_t count) {
    // first + count must stay within the 64 clusters, or the iterators run past the bytes.
    const auto& b = volume.Bytes();
    return TDynamicCharArray(b.begin() + static_cast<std::ptrdiff_t>(first * kCluster),
                             b.begin() + static_cast<std::ptrdiff_t>((first + count) * kCluster));
}

TDynamicCharArray Concat(std::initializer_list<TDynamicCharArray> parts) {
    TDynamicCharArray out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The plan of a file whose base record holds one non-resident $DATA with these runs.
struct Planned {
    FileAttributes attributes;
    std::optional<StreamPlan> plan;
    std::string error;  // why there is no plan
};
// The attribute is built with realSize, then its allocated size is raised so no allocation limit
// refuses the plan. The initialized size is rewritten only when given, UINT64_MAX meaning leave it
// as built.
Planned Plan(const TDynamicCharArray& runs, std::uint32_t cluster, std::uint64_t realSize,
             std::uint64_t initializedSize = UINT64_MAX, std::uint64_t volumeSize = 64 * kCluster) {
    TDynamicCharArray attribute = test::NonResidentDataAttr(runs, realSize);
    test::PutU64(attribute, 40, std::max<std::uint64_t>(realSize, 0x7FFFFFFFFFFFull));  // allocated: no limit here
    if (initializedSize != UINT64_MAX) test::PutU64(attribute, 56, initializedSize);
    test::RecordBuilder b;
    b.Add(std::move(attribute));
    TDynamicCharArray record = b.Build();
    // The built record must pass the update-sequence check before its attributes are gathered.
    EXPECT_TRUE(ApplyUpdateSequence(record).ok());
    // An empty volume: every attribute is in the base record, so nothing needs to be read from it.
    MemoryVolume none(TDynamicCharArray{});
    Planned out;
    // Gathered as record 30 with no attribute list, then planned for the unnamed stream.
    out.attributes = GatherFileAttributes(record, 30, nullptr, none, cluster);
    Result<StreamPlan> plan = PlanStream(out.attributes, "", cluster, volumeSize);
    if (plan) {
        out.plan = std::move(plan).value();
    } else {
        out.error = plan.error().Message();
    }
    return out;
}

TDynamicCharArray Read(MemoryVolume& volume, const StreamPlan& plan, StreamLosses& losses) {
    return ReadStream(volume, plan, 512, losses);
}

TEST(StreamPlan, ReadsRunsInOrderAndCutsToTheRealSize) {
    MemoryVolume volume = PatternVolume();
    // Two clusters at 10, then one at 10 - 4 = 6; 40 of the 48 bytes are kept.
    const Planned p = Plan({0x11, 0x02, 0x0A, 0x11, 0x01, 0xFC, 0x00}, kCluster, 40);
    ASSERT_TRUE(p.plan) << p.error;
    StreamLosses losses;
    TDynamicCharArray want = Concat({Clusters(volume, 10, 2), Clusters(volume, 6, 1)});
    // Three clusters make 48 bytes, cut to the 40 of the real size.
    want.resize(40);
    EXPECT_EQ(Read(volume, *p.plan, losses), want);
    EXPECT_EQ(losses.UnreadableBytes(), 0u);
}

TEST(StreamPlan, SparseRunsAndMissingTailReadAsZeros) {
    MemoryVolume volume = PatternVolume();
    // One cluster at 3, two sparse clusters, one cluster at 3 + 2 = 5; real size 6 clusters.
    const Planned p = Plan({0x11, 0x01, 0x03, 0x01, 0x02, 0x11, 0x01, 0x02, 0x00}, kCluster, 6 * kCluster);
    ASSERT_TRUE(p.plan) << p.error;
    // The runs cover 4 clusters (64 bytes) against a real size of 96. Bytes 64..96 are undescribed
    // and read as zeros. The sparse run counts as described.
    EXPECT_EQ(p.plan->undescribed, (std::vector<ByteRange>{{4 * kCluster, 2 * kCluster}}));
    const TDynamicCharArray zeros(2 * kCluster, 0);
    StreamLosses losses;
    EXPECT_EQ(Read(volume, *p.plan, losses), Concat({Clusters(volume, 3, 1), zeros, Clusters(volume, 5, 1), zeros}));
}

TEST(StreamPlan, BytesPastTheInitializedSizeAreZeros) {
    MemoryVolume volume = PatternVolume();
    // Four clusters at 8 allocated; only the first 20 bytes were ever written.
    const Planned p = Plan({0x11, 0x04, 0x08, 0x00}, kCluster, 50, 20);
    ASSERT_TRUE(p.plan) << p.error;
    // Two clusters give 32 bytes. The first 20 come from disk and bytes 20..50 are zeros, although
    // clusters 8..11 are allocated.
    TDynamicCharArray want = Clusters(volume, 8, 2);
    want.resize(20);
    want.resize(50, 0);
    StreamLosses losses;
    EXPECT_EQ(Read(volume, *p.plan, losses), want);
    EXPECT_EQ(losses.UnreadableBytes(), 0u);
}

TEST(StreamPlan, ARunPastTheVolumeEndIsZeroFilledAndNamed) {
    MemoryVolume volume = PatternVolume();
    // Two clusters at 63: the second lies past the end of the 64-cluster volume.
    const Planned p = Plan({0x11, 0x02, 0x3F, 0x00}, kCluster, 2 * kCluster);
    ASSERT_TRUE(p.plan) << p.error;
    StreamLosses losses;
    EXPECT_EQ(Read(volume, *p.plan, losses), Concat({Clusters(volume, 63, 1), TDynamicCharArray(kCluster, 0)}));
    // The lost range is given in the file's bytes, offset 16 and length 16, not in volume bytes.
    EXPECT_EQ(losses.unreadable, (std::vector<ByteRange>{{kCluster, kCluster}})) << "in bytes of the file";
}

TEST(StreamPlan, LargeFilesArePlannedNotHeld) {
    // 5 GiB in one sparse run and a real cluster after it: nothing is allocated for the
    // sparse part, and the size passes 2^32.
    MemoryVolume volume = PatternVolume();
    // 5 GiB / 16 = 335544320 clusters, four little-endian bytes under header 0x04. With no offset
    // bytes the run is sparse, so the next run's +7 counts from LCN 0, giving cluster 7.
    const std::uint64_t sparseClusters = (5ull << 30) / kCluster;
    const Planned p = Plan({0x04, static_cast<std::uint8_t>(sparseClusters), static_cast<std::uint8_t>(sparseClusters >> 8),
                            static_cast<std::uint8_t>(sparseClusters >> 16), static_cast<std::uint8_t>(sparseClusters >> 24),
                            0x11, 0x01, 0x07, 0x00},
                           kCluster, (5ull << 30) + 16);
    ASSERT_TRUE(p.plan) << p.error;
    EXPECT_TRUE(p.plan->undescribed.empty());
    std::uint64_t total = 0;
    std::uint64_t nonZero = 0;
    StreamLosses losses;
    StreamData(volume, *p.plan, 512, [&](ByteView piece) {
        // Pieces never exceed kStreamPieceBytes, so the sparse 5 GiB is produced piece by piece
        // rather than held.
        EXPECT_LE(piece.size(), kStreamPieceBytes);
        total += piece.size();
        // Only pieces ending past 5 GiB are counted, so the non-zero bytes must come from cluster
        // 7.
        if (total > (5ull << 30)) nonZero += static_cast<std::uint64_t>(std::count_if(piece.begin(), piece.end(), [](auto b) { return b != 0; }));
        // Returning true asks for the stream to go on.
        return true;
    }, losses);
    EXPECT_EQ(total, (5ull << 30) + 16);
    EXPECT_GT(nonZero, 0u);
}

// Each set of runs is refused with a message. The "no runs" case wants 1025 bytes from a 1024-byte
// volume. The overflow case's header 0x18 gives an 8-byte length of all FF, whose clusters times
// 4096 pass 64 bits.
TEST(StreamPlan, RunsThatCannotDescribeTheFileAreRefused) {
    const struct {
        const char* what;
        TDynamicCharArray runs;
        std::uint32_t cluster;
        std::uint64_t realSize;
    } cases[] = {
        {"empty run list", {}, kCluster, 10},
        {"malformed run list", {0x19, 0x01, 0x01}, kCluster, 10},
        {"no runs for more bytes than the volume holds", {0x00}, kCluster, 64 * kCluster + 1},
        {"cluster count overflowing 64 bits", {0x18, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00}, 4096, 10},
    };
    for (const auto& c : cases) {
        const Planned p = Plan(c.runs, c.cluster, c.realSize);
        EXPECT_FALSE(p.plan) << c.what;
        EXPECT_FALSE(p.error.empty()) << c.what;
    }
    // A real size above the allocated size: more than the runs were ever given.
    TDynamicCharArray attribute = test::NonResidentDataAttr({0x11, 0x01, 0x05, 0x00}, 5000);
    // The allocated size is set to 4096, below the real size of 5000.
    test::PutU64(attribute, 40, 4096);
    test::RecordBuilder b;
    b.Add(attribute);
    TDynamicCharArray record = b.Build();
    ASSERT_TRUE(ApplyUpdateSequence(record).ok());
    MemoryVolume none(TDynamicCharArray{});
    // A volume size of 0 is passed, and the refusal names the sizes rather than the volume.
    const Result<StreamPlan> plan = PlanStream(GatherFileAttributes(record, 30, nullptr, none, kCluster), "", kCluster, 0);
    ASSERT_FALSE(plan);
    EXPECT_EQ(plan.error().Message(), "the real size 5000 is more than the allocated size 4096");
}

}  // namespace
}  // namespace brevinor
