// Reading around bad sectors: only the sectors that cannot be read are lost, they read as
// zeros and are listed, and a read that succeeds costs one ReadAt.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ReadAround.h"
#include "tests/support/FaultyVolume.h"

namespace brevinor {
namespace {

using test::FaultyVolume;
using test::PatternBytes;

constexpr std::uint64_t kCluster = 4096;
constexpr std::uint64_t kRunStart = 10 * kCluster;  // a 74-cluster run at cluster 10
constexpr std::uint64_t kRunLength = 74 * kCluster;
constexpr std::size_t kVolumeSize = 100 * kCluster;

// What ReadAround must give: the volume's bytes, zeros where lost.
TDynamicCharArray Expected(const TDynamicCharArray& volume, std::uint64_t offset, std::size_t length,
                           const std::vector<ByteRange>& lost) {
    TDynamicCharArray out(length, 0);
    for (std::size_t i = 0; i < length && offset + i < volume.size(); ++i) out[i] = volume[offset + i];
    for (const ByteRange& r : lost) {
        for (std::uint64_t p = r.offset; p < r.offset + r.length; ++p) out[p - offset] = 0;
    }
    return out;
}

std::uint64_t Total(const std::vector<ByteRange>& ranges) {
    std::uint64_t sum = 0;
    for (const ByteRange& r : ranges) sum += r.length;
    return sum;
}

struct Case {
    std::string name;
    std::uint64_t offset;
    std::uint64_t length;
    std::vector<ByteRange> bad;
    std::vector<ByteRange> lost;
};

TEST(ReadAround, LosesOnlyTheSectorsThatCannotBeRead) {
    const std::uint64_t badCluster = kRunStart + 37 * kCluster;
    const std::uint64_t lastSector = kRunStart + kRunLength - 512;
    const std::vector<Case> cases = {
        {"one bad cluster inside the run", kRunStart, kRunLength, {{badCluster, kCluster}}, {{badCluster, kCluster}}},
        {"bad first sector", kRunStart, kRunLength, {{kRunStart, 512}}, {{kRunStart, 512}}},
        {"bad last sector", kRunStart, kRunLength, {{lastSector, 512}}, {{lastSector, 512}}},
        {"adjacent bad ranges give one lost range", kRunStart, kRunLength,
         {{badCluster, 512}, {badCluster + 512, 1024}}, {{badCluster, 1536}}},
        {"two holes stay two ranges", kRunStart, kRunLength,
         {{kRunStart + kCluster, 512}, {badCluster, 512}}, {{kRunStart + kCluster, 512}, {badCluster, 512}}},
        {"a range that starts inside a bad sector loses up to the sector's end", kRunStart + 100, 4000,
         {{kRunStart, 512}}, {{kRunStart + 100, 412}}},
        {"everything bad", kRunStart, 8 * kCluster, {{0, kVolumeSize}}, {{kRunStart, 8 * kCluster}}},
        {"past the volume's end", kVolumeSize - 1000, kCluster, {}, {{kVolumeSize, kCluster - 1000}}},
        {"wholly past the end", kVolumeSize + kCluster, kCluster, {}, {{kVolumeSize + kCluster, kCluster}}},
        {"bad sector, then the end", kVolumeSize - 1024, 2048, {{kVolumeSize - 512, 512}},
         {{kVolumeSize - 512, 1536}}},
    };
    const TDynamicCharArray bytes = PatternBytes(kVolumeSize);
    for (const bool partialReads : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + (partialReads ? " (partial reads)" : " (all-or-nothing reads)"));
            FaultyVolume volume(bytes, c.bad, partialReads);
            TDynamicCharArray buffer(c.length, 0xEE);
            std::vector<ByteRange> lost;
            const std::size_t got = ReadAround(volume, c.offset, buffer, 512, lost);
            EXPECT_EQ(lost, c.lost);
            EXPECT_EQ(got, c.length - Total(c.lost));
            EXPECT_EQ(buffer, Expected(bytes, c.offset, c.length, c.lost));
            // Halving, not sector by sector (the run has 592 sectors): a lost sector costs a
            // read, and each hole about 2 log2(592) more to find it and regain speed.
            EXPECT_LT(volume.Reads().size(), Total(c.lost) / 512 + 25 * c.lost.size() + 2);
        }
    }
}

TEST(ReadAround, AWholeReadCostsOneReadAt) {
    FaultyVolume volume(PatternBytes(kVolumeSize));
    TDynamicCharArray buffer(kRunLength);
    std::vector<ByteRange> lost;
    EXPECT_EQ(ReadAround(volume, kRunStart, buffer, 512, lost), kRunLength);
    EXPECT_TRUE(lost.empty());
    EXPECT_EQ(volume.Reads(), (std::vector<ByteRange>{{kRunStart, kRunLength}}));

    // Past the end nothing is tried again.
    FaultyVolume shortVolume(PatternBytes(kCluster));
    EXPECT_EQ(ReadAround(shortVolume, 0, buffer, 512, lost), kCluster);
    EXPECT_EQ(shortVolume.Reads().size(), 1u);
    EXPECT_EQ(lost, (std::vector<ByteRange>{{kCluster, kRunLength - kCluster}}));
}

TEST(ReadAround, LostRangesMergeAcrossCallsAndOddRequestsAreSafe) {
    // A file read piece by piece: a hole across two pieces is one range.
    FaultyVolume volume(PatternBytes(kVolumeSize), {{kRunStart + kCluster - 512, 1024}});
    std::vector<ByteRange> lost;
    TDynamicCharArray piece(kCluster);
    EXPECT_EQ(ReadAround(volume, kRunStart, piece, 512, lost), kCluster - 512);
    EXPECT_EQ(ReadAround(volume, kRunStart + kCluster, piece, 512, lost), kCluster - 512);
    EXPECT_EQ(lost, (std::vector<ByteRange>{{kRunStart + kCluster - 512, 1024}}));

    // Nothing to read; a range that would reach 2^64; a sector size of 0 taken as 512.
    EXPECT_EQ(ReadAround(volume, 0, {}, 512, lost), 0u);
    lost.clear();
    TDynamicCharArray buffer(100, 0xEE);
    EXPECT_EQ(ReadAround(volume, UINT64_MAX - 10, buffer, 512, lost), 0u);
    EXPECT_EQ(buffer, TDynamicCharArray(100, 0));
    EXPECT_EQ(lost, (std::vector<ByteRange>{{UINT64_MAX - 10, 100}}));
    lost.clear();
    FaultyVolume allOrNothing(PatternBytes(kVolumeSize), {{kRunStart + 600, 1}}, false);
    EXPECT_EQ(ReadAround(allOrNothing, kRunStart, piece, 0, lost), kCluster - 512);
    EXPECT_EQ(lost, (std::vector<ByteRange>{{kRunStart + 512, 512}}));
}

TEST(ReadAround, KeepsTheBytesAShortReadReturned) {
    // A read that stops inside a sector got good bytes up to there: only the rest of that
    // sector is lost.
    FaultyVolume volume(PatternBytes(kVolumeSize), {{kRunStart + 600, 1}});
    TDynamicCharArray buffer(kCluster);
    std::vector<ByteRange> lost;
    EXPECT_EQ(ReadAround(volume, kRunStart, buffer, 512, lost), kCluster - 424);
    EXPECT_EQ(lost, (std::vector<ByteRange>{{kRunStart + 600, 424}}));
}

}  // namespace
}  // namespace brevinor
