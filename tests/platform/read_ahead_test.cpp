// The read-ahead in front of container readers: whatever the order of the reads, each
// gives what a direct read of the underlying reader gives, short counts included.
#include <gtest/gtest.h>

#include <atomic>
#include <numeric>

#include "platform/ReadAheadVolume.h"

namespace brevinor {
namespace {

// Numbered bytes; reads stop short at an unreadable range, as a damaged container's do.
class PatternVolume final : public VolumeReader {
public:
    PatternVolume(std::uint64_t size, std::uint64_t badStart, std::uint64_t badEnd)
        : size_(size), badStart_(badStart), badEnd_(badEnd) {}
    std::size_t ReadAt(std::uint64_t offset, MutableByteView buffer) override {
        ++reads;
        std::size_t n = 0;
        for (; n < buffer.size() && offset + n < size_; ++n) {
            if (offset + n >= badStart_ && offset + n < badEnd_) break;
            buffer[n] = static_cast<std::uint8_t>((offset + n) * 7 + 3);
        }
        return n;
    }
    std::uint64_t Size() const override { return size_; }
    std::atomic<int> reads{0};

private:
    std::uint64_t size_, badStart_, badEnd_;
};

TEST(ReadAhead, EveryReadGivesWhatADirectReadGives) {
    constexpr std::size_t kPiece = 256 * 1024;
    constexpr std::uint64_t kSize = 40 * kPiece + 1000;
    constexpr std::uint64_t kBadStart = 17 * kPiece + 5;
    constexpr std::uint64_t kBadEnd = 18 * kPiece + 5;
    PatternVolume direct(kSize, kBadStart, kBadEnd);
    auto owned = std::make_unique<PatternVolume>(kSize, kBadStart, kBadEnd);
    PatternVolume& base = *owned;
    ReadAheadVolume ahead(std::move(owned));

    // Sequential pieces (read ahead), then a jump back, pieces of another size, small reads,
    // the damaged range and the end.
    std::vector<std::pair<std::uint64_t, std::size_t>> reads;
    for (std::uint64_t at = 0; at < 12 * kPiece; at += kPiece) reads.emplace_back(at, kPiece);
    reads.emplace_back(3 * kPiece, kPiece);
    for (std::uint64_t at = 4 * kPiece; at < 10 * kPiece; at += kPiece / 2) reads.emplace_back(at, kPiece / 2);
    reads.emplace_back(100, 512);
    for (std::uint64_t at = 15 * kPiece; at < kSize + kPiece; at += kPiece) reads.emplace_back(at, kPiece);
    reads.emplace_back(kSize - 10, kPiece);

    for (const auto& [offset, size] : reads) {
        TDynamicCharArray want(size, 0), got(size, 0);
        const std::size_t wantCount = direct.ReadAt(offset, want);
        const std::size_t gotCount = ahead.ReadAt(offset, got);
        ASSERT_EQ(gotCount, wantCount) << offset << "+" << size;
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(gotCount), want.begin()))
            << offset << "+" << size;
    }
    EXPECT_GT(base.reads.load(), 0);
    EXPECT_EQ(ahead.Size(), kSize);
}

}  // namespace
}  // namespace brevinor
