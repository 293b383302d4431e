// Which clusters of a stream other files hold now, read from the cluster bitmap: the count
// a file's condition is made from, and the byte ranges named beside an overwritten file.
//
// Only clusters that hold the stream's bytes count: sparse runs and clusters wholly past
// the initialized size read as zeros whatever they hold, so they cannot be overwritten.
// Clusters past the volume's end are counted as taken: nothing can be read from them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/ReadAround.h"
#include "volume/ClusterBitmap.h"
#include "volume/DataRuns.h"

namespace brevinor {

// The clusters of one stream that hold its bytes, and how many of them are taken.
struct ClusterTally {
    std::uint64_t counted = 0;
    std::uint64_t taken = 0;
};

// Tallies the clusters of a stream's extents (stream offsets, volume offsets, sparse
// marks) below initializedSize. Nothing when the bitmap cannot answer.
std::optional<ClusterTally> TallyStreamClusters(const std::vector<Extent>& extents, std::uint64_t initializedSize,
                                                std::uint32_t clusterSize, ClusterBitmap& bitmap);

// The byte ranges of the stream (stream offsets) whose clusters are taken, for a note
// beside a recovered file. Nothing when the bitmap cannot answer.
std::optional<std::vector<ByteRange>> TakenStreamRanges(const std::vector<Extent>& extents, std::uint64_t size,
                                                        std::uint64_t initializedSize, std::uint32_t clusterSize,
                                                        ClusterBitmap& bitmap);

}  // namespace brevinor
