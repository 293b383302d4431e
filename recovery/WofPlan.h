// Where the bytes of a file compressed by Windows' overlay filter lie: its compression and
// the plan of its WofCompressedData stream, or why they cannot be had.
#pragma once

#include <memory>
#include <string>

#include "recovery/StreamPlan.h"
#include "volume/FileAttributes.h"
#include "volume/Wof.h"

namespace brevinor {

struct WofSource {
    WofCompression compression;
    StreamPlan stored;    // the WofCompressedData stream
    std::string problem;  // set when the bytes cannot be decompressed: why
};

// The WOF source of file, when its reparse point says it is one; null otherwise.
std::shared_ptr<const WofSource> PlanWofSource(const FileAttributes& file, std::uint32_t clusterSize,
                                               std::uint64_t volumeSize);

}  // namespace brevinor
