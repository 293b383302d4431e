// Decoding of a non-resident attribute's data run list, on bytes alone.
//
// Each run: a header byte (low nibble L = length field size, high nibble F = offset
// field size), L bytes of cluster count, F bytes of cluster offset. The first run's
// offset is its first cluster, unsigned; every later run's is a signed distance from
// the previous run's first cluster. An offset of 0 (no offset bytes, or all zero) is a
// sparse run that reads as zeros and leaves the running cluster number alone. A header
// byte of 0 ends the list; so does the end of the bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/Bytes.h"
#include "common/Error.h"

namespace brevinor {

struct DataRun {
    std::int64_t firstCluster = 0;   // LCN; meaningless for a sparse run
    std::uint64_t clusterCount = 0;
    bool sparse = false;

    friend bool operator==(const DataRun&, const DataRun&) = default;
};

// Field sizes above 8 bytes do not occur in a sound run list; such a header, a field
// that crosses the end of the bytes, or a cluster number that leaves the signed 64-bit
// range fails the decoding; the error names the byte of the run list where that run starts.
Result<std::vector<DataRun>> DecodeDataRuns(ByteView runList);

// A stretch of a stream's bytes and where it lies on the volume.
struct Extent {
    std::uint64_t streamOffset = 0;  // byte position within the stream
    std::uint64_t volumeOffset = 0;  // byte position on the volume; meaningless when sparse
    std::uint64_t length = 0;        // bytes
    bool sparse = false;             // no clusters on the volume: reads as zeros

    friend bool operator==(const Extent&, const Extent&) = default;
};

// The runs as byte extents of the stream, the first starting at stream byte
// firstVcn x bytesPerCluster; runs of 0 clusters are left out. Nothing when a position
// or length leaves 64 bits. The one conversion from runs to bytes, for the MFT's own
// map and for every file's data.
std::optional<std::vector<Extent>> RunsToExtents(const std::vector<DataRun>& runs, std::uint64_t firstVcn,
                                                 std::uint32_t bytesPerCluster);

}  // namespace brevinor
