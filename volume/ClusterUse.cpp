/*
 * Relates a stream's extents to the cluster bitmap. CountedClusters cuts each extent to the
 * clusters holding bytes below a limit. TallyStreamClusters sums those clusters and the bitmap's
 * count of taken ones. TakenStreamRanges turns the taken clusters back into stream byte ranges.
 */
#include "volume/ClusterUse.h"

#include <algorithm>

#include "common/CheckedMath.h"

namespace brevinor {
namespace {

// The part of an extent that holds bytes below limit, in whole clusters: its first
// cluster and how many. Nothing to count for a sparse extent or one wholly past limit.
struct CountedPart {
    std::uint64_t firstCluster = 0;
    std::uint64_t clusters = 0;
};
std::optional<CountedPart> CountedClusters(const Extent& e, std::uint64_t limit, std::uint32_t clusterSize) {
    // A zero cluster size is refused here, so the divisions below never see it.
    if (e.sparse || e.streamOffset >= limit || clusterSize == 0) return std::nullopt;
    const std::uint64_t bytes = std::min(e.length, limit - e.streamOffset);
    // Rounds up. Example: an extent at stream offset 0, 16384 bytes long, with limit 5000 and
    // 4096-byte clusters counts 2 clusters.
    const std::uint64_t clusters = bytes / clusterSize + (bytes % clusterSize != 0 ? 1 : 0);
    if (clusters == 0) return std::nullopt;
    return CountedPart{e.volumeOffset / clusterSize, clusters};
}

}  // namespace

std::optional<ClusterTally> TallyStreamClusters(const std::vector<Extent>& extents, std::uint64_t initializedSize,
                                                std::uint32_t clusterSize, ClusterBitmap& bitmap) {
    ClusterTally tally;
    for (const Extent& e : extents) {
        const auto part = CountedClusters(e, initializedSize, clusterSize);
        if (!part) continue;
        const auto count = bitmap.Count(part->firstCluster, part->clusters);
        if (!count) return std::nullopt;
        tally.counted += part->clusters;
        // Clusters past the volume's end are added to the taken ones.
        tally.taken += count->inUse + count->outside;
    }
    return tally;
}

std::optional<std::vector<ByteRange>> TakenStreamRanges(const std::vector<Extent>& extents, std::uint64_t size,
                                                        std::uint64_t initializedSize, std::uint32_t clusterSize,
                                                        ClusterBitmap& bitmap) {
    std::vector<ByteRange> ranges;
    const std::uint64_t limit = std::min(size, initializedSize);
    // A range of clusters of extent e, as stream bytes cut at limit.
    const auto add = [&](const Extent& e, std::uint64_t firstCluster, std::uint64_t clusters) {
        const std::uint64_t extentFirst = e.volumeOffset / clusterSize;
        // Maps a cluster back to its stream offset by its distance from the extent's first
        // cluster.
        const std::uint64_t offset = e.streamOffset + (firstCluster - extentFirst) * clusterSize;
        if (offset >= limit) return;
        std::uint64_t length = 0;
        // An overflowing length saturates, and the cut at limit below bounds it anyway.
        if (!CheckedMul(clusters, std::uint64_t{clusterSize}, length)) length = UINT64_MAX;
        AppendByteRange(ranges, {offset, std::min(length, limit - offset)});
    };
    for (const Extent& e : extents) {
        const auto part = CountedClusters(e, limit, clusterSize);
        if (!part) continue;
        const auto runs = bitmap.InUseRuns(part->firstCluster, part->clusters);
        if (!runs) return std::nullopt;
        for (const ClusterRun& r : *runs) add(e, r.first, r.count);
        const std::uint64_t end = part->firstCluster + part->clusters;
        // InUseRuns leaves out clusters past the bitmap's count, so they are added here as taken.
        if (end > bitmap.ClusterCount()) {
            const std::uint64_t from = std::max(part->firstCluster, bitmap.ClusterCount());
            add(e, from, end - from);
        }
    }
    return ranges;
}

}  // namespace brevinor
