// The cluster bitmap on a volume in memory: counts across bytes and chunks, clusters past
// the volume, a bitmap in two pieces, a piece that cannot be read, and that it reads only
// the chunks it needs.
#include <gtest/gtest.h>

#include "volume/ClusterBitmap.h"

namespace brevinor {
namespace {

constexpr std::uint64_t kBitsPerChunk = ClusterBitmap::kChunkBytes * 8;

// A volume whose bitmap (3 chunks and a bit) lies in two pieces: the first chunk and a
// half at byte 4096, the rest at the end of the volume.
struct BitmapVolume {
    static constexpr std::uint64_t kBitmapBytes = 3 * ClusterBitmap::kChunkBytes + 100;
    static constexpr std::uint64_t kFirstPiece = ClusterBitmap::kChunkBytes + ClusterBitmap::kChunkBytes / 2;
    static constexpr std::uint64_t kFirstAt = 4096;
    static constexpr std::uint64_t kSecondAt = kFirstAt + kFirstPiece + 8192;

    BitmapVolume() : volume(TDynamicCharArray(kSecondAt + kBitmapBytes - kFirstPiece, 0)) {}

    void Set(std::uint64_t cluster) {
        const std::uint64_t byte = cluster / 8;
        const std::uint64_t at = byte < kFirstPiece ? kFirstAt + byte : kSecondAt + (byte - kFirstPiece);
        volume.Bytes()[at] |= static_cast<std::uint8_t>(1u << (cluster % 8));
    }
    ClusterBitmap Bitmap(std::uint64_t clusterCount = UINT64_MAX) {
        std::vector<Extent> extents = {{0, kFirstAt, kFirstPiece, false},
                                       {kFirstPiece, kSecondAt, kBitmapBytes - kFirstPiece, false}};
        return ClusterBitmap(volume, extents, kBitmapBytes, clusterCount);
    }

    MemoryVolume volume;
};

TEST(ClusterBitmap, CountsClustersInUseAcrossBytesPiecesAndChunks) {
    BitmapVolume v;
    const std::uint64_t set[] = {0, 7, 8, 63, 64, 65, 1000, kBitsPerChunk - 1, kBitsPerChunk,
                                 BitmapVolume::kFirstPiece * 8 - 1, BitmapVolume::kFirstPiece * 8,
                                 BitmapVolume::kBitmapBytes * 8 - 1};
    for (const std::uint64_t c : set) v.Set(c);
    ClusterBitmap bitmap = v.Bitmap();
    EXPECT_EQ(bitmap.ClusterCount(), BitmapVolume::kBitmapBytes * 8);
    const struct {
        std::uint64_t first, count, inUse, outside;
    } cases[] = {
        {0, 1, 1, 0},
        {1, 6, 0, 0},
        {0, 9, 3, 0},
        {7, 2, 2, 0},
        {1, 200, 5, 0},  // 7, 8, 63, 64, 65: a partial byte, whole words, a tail
        {63, 3, 3, 0},
        {66, 934, 0, 0},
        {kBitsPerChunk - 1, 2, 2, 0},  // across a chunk boundary
        {BitmapVolume::kFirstPiece * 8 - 1, 2, 2, 0},  // across the two pieces
        {0, BitmapVolume::kBitmapBytes * 8, std::size(set), 0},
        {BitmapVolume::kBitmapBytes * 8 - 1, 10, 1, 9},  // past the last cluster
        {UINT64_MAX - 5, 5, 0, 5},
    };
    for (const auto& c : cases) {
        const auto tally = bitmap.Count(c.first, c.count);
        ASSERT_TRUE(tally) << c.first << "+" << c.count;
        EXPECT_EQ(tally->inUse, c.inUse) << c.first << "+" << c.count;
        EXPECT_EQ(tally->outside, c.outside) << c.first << "+" << c.count;
    }
    // The cluster count given (the volume's end) cuts the bitmap's bits.
    ClusterBitmap shorter = v.Bitmap(1000);
    EXPECT_EQ(shorter.Count(990, 20)->outside, 10u);
    EXPECT_EQ(shorter.Count(990, 20)->inUse, 0u);
}

TEST(ClusterBitmap, ListsRunsInUse) {
    BitmapVolume v;
    for (std::uint64_t c = 16; c < 40; ++c) v.Set(c);
    v.Set(42);
    v.Set(kBitsPerChunk - 1);
    v.Set(kBitsPerChunk);
    ClusterBitmap bitmap = v.Bitmap();
    EXPECT_EQ(*bitmap.InUseRuns(10, 40), (std::vector<ClusterRun>{{16, 24}, {42, 1}}));
    EXPECT_EQ(*bitmap.InUseRuns(20, 5), (std::vector<ClusterRun>{{20, 5}}));
    EXPECT_EQ(*bitmap.InUseRuns(kBitsPerChunk - 3, 6), (std::vector<ClusterRun>{{kBitsPerChunk - 1, 2}}));
    EXPECT_EQ(*bitmap.InUseRuns(0, 16), std::vector<ClusterRun>{});
}

TEST(ClusterBitmap, ReadsOnlyTheChunksItNeedsAndKeepsAFew) {
    BitmapVolume v;
    ClusterBitmap bitmap = v.Bitmap();
    EXPECT_EQ(bitmap.ChunkReads(), 0u);
    ASSERT_TRUE(bitmap.Count(2 * kBitsPerChunk + 5, 3));
    EXPECT_EQ(bitmap.ChunkReads(), 1u);
    ASSERT_TRUE(bitmap.Count(2 * kBitsPerChunk + 100, 3));
    ASSERT_TRUE(bitmap.Count(0, 1));
    EXPECT_EQ(bitmap.ChunkReads(), 2u);
}

TEST(ClusterBitmap, APieceThatCannotBeReadGivesNoAnswer) {
    BitmapVolume v;
    // The second piece lies past the volume's end.
    std::vector<Extent> extents = {{0, BitmapVolume::kFirstAt, BitmapVolume::kFirstPiece, false},
                                   {BitmapVolume::kFirstPiece, v.volume.Size(), BitmapVolume::kBitmapBytes, false}};
    ClusterBitmap bitmap(v.volume, extents, BitmapVolume::kBitmapBytes, UINT64_MAX);
    EXPECT_TRUE(bitmap.Count(0, 100));
    EXPECT_FALSE(bitmap.Count(BitmapVolume::kFirstPiece * 8 - 1, 2));
    EXPECT_FALSE(bitmap.InUseRuns(3 * kBitsPerChunk, 2));
    // A hole in the runs, or a sparse piece, is no bitmap either.
    ClusterBitmap holed(v.volume, {{0, BitmapVolume::kFirstAt, 100, false}, {200, 0, 1000, false}}, 1200, UINT64_MAX);
    EXPECT_FALSE(holed.Count(0, 1));
    ClusterBitmap sparse(v.volume, {{0, 0, 1200, true}}, 1200, UINT64_MAX);
    EXPECT_FALSE(sparse.Count(0, 1));
}

}  // namespace
}  // namespace brevinor
