#include "recovery/ProcessDataRuns.h"

#include <algorithm>
#include <string>

#include "common/CheckedMath.h"
#include "volume/DataRuns.h"

namespace brevinor {
namespace {

// The byte count of every run, checked against the limit one by one and as a running
// total, so that a damaged run list never leads to a huge allocation or an overflow.
std::vector<std::uint64_t> CheckedRunBytes(const std::vector<DataRun>& runs, std::uint32_t bytesPerCluster,
                                           std::uint64_t& total) {
    std::vector<std::uint64_t> sizes;
    sizes.reserve(runs.size());
    total = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        std::uint64_t bytes = 0;
        if (!CheckedMul(runs[i].clusterCount, std::uint64_t{bytesPerCluster}, bytes) ||
            bytes > kMaxRecoveredBytes) {
            throw DataRunsError("run " + std::to_string(i + 1) + " of " + std::to_string(runs[i].clusterCount) +
                                " clusters is beyond the size limit");
        }
        total += bytes;  // both terms are at most 2^31 - 1: no overflow
        if (total > kMaxRecoveredBytes) {
            throw DataRunsError("the runs up to run " + std::to_string(i + 1) + " hold more than the size limit");
        }
        sizes.push_back(bytes);
    }
    return sizes;
}

}  // namespace

ProcessedData ProcessDataRuns(VolumeReader& volume, ByteView runList, std::uint32_t bytesPerCluster,
                              std::uint64_t realSize, Reporter& reporter, std::uint64_t initializedSize) {
    if (runList.empty()) throw DataRunsError("the run list is empty");
    if (realSize > kMaxRecoveredBytes) {
        throw DataRunsError("the real size " + std::to_string(realSize) + " is beyond the size limit");
    }
    const DecodedRuns decoded = DecodeDataRuns(runList);
    if (!decoded.ok()) throw DataRunsError(decoded.error);
    std::uint64_t describedBytes = 0;
    const std::vector<std::uint64_t> runBytes = CheckedRunBytes(decoded.runs, bytesPerCluster, describedBytes);

    // The output has the real size from the start: what the runs do not cover stays zero,
    // and the part of a run beyond the real or the initialized size is never read.
    ProcessedData out;
    out.describedBytes = describedBytes;
    out.data.resize(static_cast<std::size_t>(realSize));
    const std::uint64_t readEnd = std::min(realSize, initializedSize);
    std::uint64_t position = 0;
    for (std::size_t i = 0; i < decoded.runs.size() && position < readEnd; ++i) {
        const DataRun& run = decoded.runs[i];
        const std::uint64_t wanted = std::min(runBytes[i], readEnd - position);
        if (!run.sparse && wanted != 0) {
            std::uint64_t volumeOffset = 0;
            if (!CheckedMul(static_cast<std::uint64_t>(run.firstCluster), std::uint64_t{bytesPerCluster},
                            volumeOffset)) {
                out.unreadBytes += wanted;  // no volume reaches that far
            } else {
                const MutableByteView target(out.data.data() + position, static_cast<std::size_t>(wanted));
                out.unreadBytes += wanted - ReadVolumeAt(volume, volumeOffset, target);
            }
        }
        position += runBytes[i];
    }

    reporter.Log("Data Runs processed : Data Recovered", LogColour::Green);
    return out;
}

}  // namespace brevinor
