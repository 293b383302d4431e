// The volume's cluster allocation bitmap ($Bitmap, MFT record 6): one bit per cluster,
// set while the cluster belongs to a file. A deleted file's clusters were cleared when it
// was deleted, so a set bit among them now means another file took that cluster.
//
// The bitmap is read lazily, in chunks of kChunkBytes, and only the last kChunksKept
// chunks used are held: a 16 TB volume's bitmap is 512 MiB and is never copied whole. A
// chunk that cannot be read is not guessed at: questions that need it get no answer.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/Bytes.h"
#include "common/Error.h"
#include "platform/Volume.h"
#include "volume/DataRuns.h"
#include "volume/MftRecordReader.h"

namespace brevinor {

// A stretch of clusters: the first cluster number (LCN) and how many.
struct ClusterRun {
    std::uint64_t first = 0;
    std::uint64_t count = 0;
    friend bool operator==(const ClusterRun&, const ClusterRun&) = default;
};

class ClusterBitmap {
public:
    static constexpr std::size_t kChunkBytes = 64 * 1024;  // 512 Ki clusters, 2 GiB of 4 KiB clusters
    static constexpr std::size_t kChunksKept = 16;
    // The $Bitmap record.
    static constexpr std::uint64_t kBitmapRecord = 6;

    // extents: where the bitmap's bytes lie on the volume (its $DATA as extents);
    // bitmapBytes: how many bytes it holds; clusterCount: the clusters of the volume (bits
    // past it describe nothing). The volume must outlive the bitmap.
    ClusterBitmap(VolumeReader& volume, std::vector<Extent> extents, std::uint64_t bitmapBytes,
                  std::uint64_t clusterCount);

    // Reads record 6 through records and maps its unnamed $DATA. The cluster count is
    // what the bitmap's bits cover, cut to the volume's size when that is known. The error
    // says why when the record cannot be read or its $DATA is not a sound non-resident
    // stream.
    static Result<ClusterBitmap> Open(VolumeReader& volume, const MftRecordReader& records, std::uint32_t clusterSize);

    std::uint64_t ClusterCount() const { return clusterCount_; }

    // Of the clusters [first, first + count): how many are in use now, and how many lie
    // past the volume's last cluster (no bit describes them). Nothing when a chunk of the
    // bitmap they need cannot be read.
    struct Tally {
        std::uint64_t inUse = 0;
        std::uint64_t outside = 0;
    };
    std::optional<Tally> Count(std::uint64_t first, std::uint64_t count);

    // The clusters in use among [first, first + count), as runs in ascending order
    // (clusters past the volume's end are not included). Nothing when a chunk cannot be read.
    std::optional<std::vector<ClusterRun>> InUseRuns(std::uint64_t first, std::uint64_t count);

    // How many chunk reads the bitmap has made (for tests of the laziness).
    std::uint64_t ChunkReads() const { return chunkReads_; }

private:
    struct Chunk {
        std::uint64_t index = 0;
        std::uint64_t lastUse = 0;
        bool readable = false;
        TDynamicCharArray bytes;
    };
    // The chunk holding bitmap byte chunkIndex * kChunkBytes, read if need be; null when
    // it cannot be read whole.
    const Chunk* ChunkAt(std::uint64_t chunkIndex);
    bool ReadChunk(std::uint64_t chunkIndex, TDynamicCharArray& out);
    // Calls visit(lcn, count, byteInChunk, firstBit, chunk) for each piece of [first,
    // first + count) (already cut to the volume) that lies in one chunk.
    template <typename Visit>
    bool ForEachPiece(std::uint64_t first, std::uint64_t count, Visit visit);

    VolumeReader* volume_;
    std::vector<Extent> extents_;
    std::uint64_t bitmapBytes_;
    std::uint64_t clusterCount_;
    std::vector<Chunk> chunks_;
    std::uint64_t useCounter_ = 0;
    std::uint64_t chunkReads_ = 0;
};

}  // namespace brevinor
