// Where every byte of one data stream of a file lies: the resident value, or the extents
// of every $DATA attribute of that stream (from the base record and from its extension
// records) in order, with what no trusted extent describes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/Bytes.h"
#include "common/Error.h"
#include "platform/ReadAround.h"
#include "volume/DataRuns.h"
#include "volume/FileAttributes.h"

namespace brevinor {

struct WofSource;  // recovery/WofPlan.h

struct StreamPlan {
    std::string name;  // UTF-8; empty for the file's unnamed stream
    bool resident = false;
    TDynamicCharArray residentValue;
    std::uint64_t size = 0;
    std::uint64_t initializedSize = 0;  // bytes past it read as zeros
    std::vector<Extent> extents;        // ascending, not overlapping
    std::uint64_t compressionUnitBytes = 0;  // 0 when the stream is not compressed
    bool encrypted = false;
    // Byte ranges of the stream (below its size) that no trusted extent describes: they
    // are written as zeros and reported missing.
    std::vector<ByteRange> undescribed;
    // Set for a file compressed by Windows' overlay filter: its bytes are in the
    // WofCompressedData stream, not in these (sparse) extents.
    std::shared_ptr<const WofSource> wof;

    std::uint64_t UndescribedBytes() const;
};

// The plan of the stream named nameUtf8 ("" for the unnamed one). The error says why when
// the file has no such stream, its $DATA is damaged, a run list does not decode, or its
// size is more than its runs can describe (a real size above the allocated size, or more
// undescribed bytes than the volume holds).
Result<StreamPlan> PlanStream(const FileAttributes& file, std::string_view nameUtf8, std::uint32_t clusterSize,
                              std::uint64_t volumeSize);

// The names (UTF-8) of the file's named data streams, each once, in the order found.
std::vector<std::string> NamedStreams(const FileAttributes& file);

}  // namespace brevinor
