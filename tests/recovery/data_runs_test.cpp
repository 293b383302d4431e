// The run-list decoder on bytes alone, and ProcessDataRuns reading runs from a volume in memory.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "platform/Volume.h"
#include "volume/DataRuns.h"
#include "recovery/ProcessDataRuns.h"
#include "tests/support/RecordingReporter.h"

namespace brevinor {
namespace {

struct DecodeCase {
    const char* what;
    TDynamicCharArray bytes;
    std::vector<DataRun> runs;
    bool ok;
};

DataRun Extent(std::int64_t lcn, std::uint64_t count) { return {lcn, count, false}; }
DataRun Sparse(std::uint64_t count) { return {0, count, true}; }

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
        const DecodedRuns got = DecodeDataRuns(c.bytes);
        EXPECT_EQ(got.ok(), c.ok) << c.what << ": " << got.error;
        EXPECT_EQ(got.runs, c.runs) << c.what;
    }
}

// A volume of 64 clusters of 16 bytes; every byte tells where it lies.
constexpr std::uint32_t kCluster = 16;
MemoryVolume PatternVolume() {
    TDynamicCharArray bytes(64 * kCluster);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    return MemoryVolume(std::move(bytes));
}

// The bytes of clusters [first, first + count) of the pattern volume.
TDynamicCharArray Clusters(MemoryVolume& volume, std::size_t first, std::size_t count) {
    const auto& b = volume.Bytes();
    return TDynamicCharArray(b.begin() + static_cast<std::ptrdiff_t>(first * kCluster),
                             b.begin() + static_cast<std::ptrdiff_t>((first + count) * kCluster));
}

TDynamicCharArray Concat(std::initializer_list<TDynamicCharArray> parts) {
    TDynamicCharArray out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(ProcessDataRuns, ReadsRunsInOrderAndCutsToTheRealSize) {
    MemoryVolume volume = PatternVolume();
    test::RecordingReporter reporter;
    // Two clusters at 10, then one at 10 - 4 = 6; 40 of the 48 bytes are kept.
    const TDynamicCharArray runs = {0x11, 0x02, 0x0A, 0x11, 0x01, 0xFC, 0x00};
    const ProcessedData got = ProcessDataRuns(volume, runs, kCluster, 40, reporter);
    TDynamicCharArray want = Concat({Clusters(volume, 10, 2), Clusters(volume, 6, 1)});
    want.resize(40);
    EXPECT_EQ(got.data, want);
    EXPECT_EQ(got.unreadBytes, 0u);
    ASSERT_EQ(reporter.lines.size(), 1u);
    EXPECT_EQ(reporter.lines[0], (test::LoggedLine{"Data Runs processed : Data Recovered", LogColour::Green}));
}

TEST(ProcessDataRuns, SparseRunsAndMissingTailReadAsZeros) {
    MemoryVolume volume = PatternVolume();
    test::RecordingReporter reporter;
    // One cluster at 3, two sparse clusters, one cluster at 3 + 2 = 5; real size 6 clusters.
    const TDynamicCharArray runs = {0x11, 0x01, 0x03, 0x01, 0x02, 0x11, 0x01, 0x02, 0x00};
    const ProcessedData got = ProcessDataRuns(volume, runs, kCluster, 6 * kCluster, reporter);
    EXPECT_EQ(got.describedBytes, 4 * kCluster);
    const TDynamicCharArray zeros(2 * kCluster, 0);
    EXPECT_EQ(got.data, Concat({Clusters(volume, 3, 1), zeros, Clusters(volume, 5, 1), zeros}));
}

TEST(ProcessDataRuns, BytesPastTheInitializedSizeAreZeros) {
    MemoryVolume volume = PatternVolume();
    test::RecordingReporter reporter;
    // Four clusters at 8 allocated; only the first 20 bytes were ever written.
    const TDynamicCharArray runs = {0x11, 0x04, 0x08, 0x00};
    const ProcessedData got = ProcessDataRuns(volume, runs, kCluster, 50, reporter, 20);
    TDynamicCharArray want = Clusters(volume, 8, 2);
    want.resize(20);
    want.resize(50, 0);
    EXPECT_EQ(got.data, want);
    EXPECT_EQ(got.unreadBytes, 0u);
}

TEST(ProcessDataRuns, AListWithoutRunsGivesTheRealSizeInZeros) {
    MemoryVolume volume = PatternVolume();
    test::RecordingReporter reporter;
    const TDynamicCharArray runs = {0x00};
    EXPECT_EQ(ProcessDataRuns(volume, runs, kCluster, 100, reporter).data, TDynamicCharArray(100, 0));
    EXPECT_TRUE(ProcessDataRuns(volume, runs, kCluster, 0, reporter).data.empty());
}

TEST(ProcessDataRuns, ARunPastTheVolumeEndIsZeroFilledAndCounted) {
    MemoryVolume volume = PatternVolume();
    test::RecordingReporter reporter;
    // Two clusters at 63: the second lies past the end of the 64-cluster volume.
    const TDynamicCharArray runs = {0x11, 0x02, 0x3F, 0x00};
    const ProcessedData got = ProcessDataRuns(volume, runs, kCluster, 2 * kCluster, reporter);
    EXPECT_EQ(got.data, Concat({Clusters(volume, 63, 1), TDynamicCharArray(kCluster, 0)}));
    EXPECT_EQ(got.unreadBytes, kCluster);
    EXPECT_EQ(got.describedBytes, 2 * kCluster);
}

TEST(ProcessDataRuns, FailsWithoutLoggingSuccess) {
    MemoryVolume volume = PatternVolume();
    struct FailCase {
        const char* what;
        TDynamicCharArray runs;
        std::uint32_t cluster;
        std::uint64_t realSize;
    };
    const std::vector<FailCase> cases = {
        {"empty run list", {}, kCluster, 10},
        {"malformed run list", {0x21, 0x18, 0x34}, kCluster, 10},
        {"real size 0x80000000", {0x00}, kCluster, 0x80000000},
        {"real size with small low 32 bits", {0x00}, kCluster, 0x100000010},
        {"one run beyond 2^31 - 1 bytes", {0x14, 0x00, 0x00, 0x08, 0x00, 0x01, 0x00}, 4096, 10},
        {"cluster count overflowing 64 bits", {0x18, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00}, 4096, 10},
        // Two runs of 0x7FF megabyte clusters: each fits, together they do not.
        {"runs beyond 2^31 - 1 bytes together", {0x12, 0xFF, 0x07, 0x01, 0x12, 0xFF, 0x07, 0x01, 0x00}, 0x100000, 10},
    };
    for (const auto& c : cases) {
        test::RecordingReporter reporter;
        EXPECT_THROW(ProcessDataRuns(volume, c.runs, c.cluster, c.realSize, reporter), DataRunsError) << c.what;
        EXPECT_TRUE(reporter.lines.empty()) << c.what;
    }
}

TEST(ProcessDataRuns, TheLimitItselfIsAccepted) {
    // A run of exactly 2^31 - 1 bytes is within the limit (sparse, and the real size 0 keeps
    // the test small).
    MemoryVolume volume = PatternVolume();
    test::RecordingReporter reporter;
    const TDynamicCharArray runs = {0x04, 0xFF, 0xFF, 0xFF, 0x7F, 0x00};  // sparse, 2^31 - 1 one-byte clusters
    EXPECT_TRUE(ProcessDataRuns(volume, runs, 1, 0, reporter).data.empty());
}

}  // namespace
}  // namespace brevinor
