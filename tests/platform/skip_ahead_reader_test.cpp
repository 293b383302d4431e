// Skipping ahead over a failing disk's bad areas and coming back to them: every byte that
// can be read is read, what is lost is exactly the bad areas, and a large bad area costs a
// few dozen failed reads rather than one per sector.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/SkipAheadReader.h"
#include "tests/support/FaultyVolume.h"

namespace brevinor {
namespace {

using test::FaultyVolume;
using test::PatternBytes;

constexpr std::uint64_t kMiB = 1 << 20;
constexpr std::size_t kVolumeSize = 40 * kMiB;

std::uint64_t FailedReads(const FaultyVolume& volume, const std::vector<ByteRange>& bad) {
    std::uint64_t failed = 0;
    for (const ByteRange& r : volume.Reads()) {
        for (const ByteRange& b : bad) {
            if (r.offset < b.offset + b.length && b.offset < r.offset + r.length) {
                ++failed;
                break;
            }
        }
    }
    return failed;
}

// The volume's bytes where they were read, zeros where lost.
void ExpectBytes(const TDynamicCharArray& volume, const TDynamicCharArray& got, std::uint64_t offset,
                 const std::vector<ByteRange>& lost, const std::string& name) {
    TDynamicCharArray want(volume.begin() + static_cast<std::ptrdiff_t>(offset),
                           volume.begin() + static_cast<std::ptrdiff_t>(offset + got.size()));
    for (const ByteRange& r : lost) {
        for (std::uint64_t p = r.offset; p < r.offset + r.length; ++p) want[p - offset] = 0;
    }
    EXPECT_TRUE(want == got) << name;
}

struct Case {
    std::string name;
    std::vector<ByteRange> bad;
    bool partialReads;
    std::uint64_t mostFailedReads;
};

TEST(SkipAheadReader, LosesExactlyTheBadAreasAtAFewFailedReadsEach) {
    const std::vector<Case> cases = {
        {"one bad sector", {{20 * kMiB + 512, 512}}, false, 12},
        {"one bad sector, partial reads", {{20 * kMiB + 512, 512}}, true, 12},
        {"a 4 MiB bad area", {{10 * kMiB + 4096, 4 * kMiB}}, false, 40},
        {"a 16 MiB bad area, partial reads", {{8 * kMiB + 1536, 16 * kMiB}}, true, 42},
        {"two bad areas 2 MiB apart", {{5 * kMiB, kMiB}, {8 * kMiB + 512, 3 * kMiB}}, false, 70},
        {"the first sector", {{0, 512}}, false, 12},
        {"the last 3 MiB", {{kVolumeSize - 3 * kMiB, 3 * kMiB}}, false, 40},
    };
    const TDynamicCharArray bytes = PatternBytes(kVolumeSize);
    for (const Case& c : cases) {
        FaultyVolume volume(bytes, c.bad, c.partialReads);
        SkipAheadReader reader(volume);
        TDynamicCharArray got(kVolumeSize, 0xEE);
        std::vector<ByteRange> lost;
        const std::size_t read = reader.ReadWhole(0, MutableByteView(got), lost);
        EXPECT_EQ(lost, c.bad) << c.name;
        std::uint64_t badBytes = 0;
        for (const ByteRange& b : c.bad) badBytes += b.length;
        EXPECT_EQ(read, kVolumeSize - badBytes) << c.name;
        ExpectBytes(bytes, got, 0, lost, c.name);
        EXPECT_LE(FailedReads(volume, c.bad), c.mostFailedReads) << c.name;
        EXPECT_EQ(reader.FailedReads(), FailedReads(volume, c.bad)) << c.name;
    }
}

// A deep scan reads request after request and comes back at the end: a bad area across
// two requests is skipped on into the second without a read, and the come-back finds its
// exact edges.
TEST(SkipAheadReader, TheStepCarriesFromOneRequestToTheNextAndTheComeBackFindsTheEdges) {
    const TDynamicCharArray bytes = PatternBytes(kVolumeSize);
    const std::vector<ByteRange> bad = {{15 * kMiB + 1024, 3 * kMiB}};
    FaultyVolume volume(bytes, bad, false);
    SkipAheadReader reader(volume);
    constexpr std::uint64_t kRequest = 16 * kMiB;
    std::vector<ByteRange> skipped;
    TDynamicCharArray got(kVolumeSize, 0xEE);
    for (std::uint64_t at = 0; at < kVolumeSize; at += kRequest) {
        reader.ReadForward(at, MutableByteView(got).subspan(at, std::min<std::uint64_t>(kRequest, kVolumeSize - at)), skipped);
    }
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_LE(skipped[0].offset, bad[0].offset);
    EXPECT_GE(skipped[0].offset + skipped[0].length, bad[0].offset + bad[0].length);
    // The second request did not begin with a read: it was inside the step.
    for (const ByteRange& r : volume.Reads()) EXPECT_NE(r.offset, kRequest);
    std::vector<ByteRange> lost;
    for (const ByteRange& s : skipped) {
        reader.ComeBack(s.offset, MutableByteView(got).subspan(s.offset, s.length), lost);
    }
    EXPECT_EQ(lost, bad);
    ExpectBytes(bytes, got, 0, lost, "across two requests");
    EXPECT_LE(FailedReads(volume, bad), 40u);
}

// A read that goes back before the last one starts afresh: it is not skipped.
TEST(SkipAheadReader, AReadThatGoesBackIsNotSkipped) {
    const TDynamicCharArray bytes = PatternBytes(4 * kMiB);
    FaultyVolume volume(bytes, {{2 * kMiB - 512, 512}}, false);
    SkipAheadReader reader(volume);
    std::vector<ByteRange> skipped;
    TDynamicCharArray got(kMiB, 0);
    reader.ReadForward(kMiB, MutableByteView(got), skipped);
    ASSERT_FALSE(skipped.empty());
    skipped.clear();
    reader.ReadForward(0, MutableByteView(got), skipped);
    EXPECT_TRUE(skipped.empty());
    ExpectBytes(bytes, got, 0, {}, "before");
}

}  // namespace
}  // namespace brevinor
