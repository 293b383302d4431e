// Streams the bytes of a file compressed by Windows' overlay filter: the chunks of its
// WofCompressedData stream read a batch at a time and decompressed one by one.
#pragma once

#include <cstdint>

#include "platform/OutputFile.h"
#include "platform/Volume.h"
#include "recovery/StreamReader.h"
#include "recovery/WofPlan.h"

namespace brevinor {

// Hands the file's size bytes to sink in pieces of about kStreamPieceBytes. A chunk that
// cannot be had (its stored bytes unreadable, its table entries outside the stream, or
// its data not decoding) is written as zeros and recorded in losses with its byte range;
// a source with a problem loses the whole file. False only when the sink refused a piece.
bool StreamWofData(VolumeReader& volume, const WofSource& source, std::uint64_t size, std::uint32_t sectorSize,
                   const ByteSink& sink, StreamLosses& losses);

}  // namespace brevinor
