// Streams one data stream's bytes from the volume, in order and in bounded memory:
// extents read around bad sectors, sparse and undescribed parts and the part past the
// initialized size as zeros, compressed units decompressed one at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/Bytes.h"
#include "platform/OutputFile.h"
#include "platform/ReadAround.h"
#include "platform/Volume.h"
#include "recovery/StreamPlan.h"

namespace brevinor {

// What could not be had. Every range is in bytes of the stream (offsets into the file),
// written as zeros in the output.
struct StreamLosses {
    std::vector<ByteRange> unreadable;    // sectors the volume did not deliver
    std::vector<ByteRange> undecodable;   // compression units that did not decompress
    std::string firstDecodeError;         // the decompressor's reason for the first of them

    std::uint64_t UnreadableBytes() const;
    std::uint64_t UndecodableBytes() const;
};

// The size of the pieces handed to the sink, and so of the reading buffer.
inline constexpr std::size_t kStreamPieceBytes = 1u << 20;

// Hands the stream's bytes [0, plan.size) to sink in pieces of at most kStreamPieceBytes
// (a compression unit may make a piece longer). Returns false only when the sink refused
// a piece; losses are collected in losses, never fatal.
bool StreamData(VolumeReader& volume, const StreamPlan& plan, std::uint32_t sectorSize, const ByteSink& sink,
                StreamLosses& losses);

// The stream's bytes [from, from + out.size()) into out, as StreamData would hand them
// (uncompressed streams only): bytes past the size, sparse or past the initialized size
// are zeros; unreadable sectors are recorded in losses.
void ReadStreamRange(VolumeReader& volume, const StreamPlan& plan, std::uint64_t from, MutableByteView out,
                     std::uint32_t sectorSize, StreamLosses& losses);

// The whole stream in memory: for small files and tests.
TDynamicCharArray ReadStream(VolumeReader& volume, const StreamPlan& plan, std::uint32_t sectorSize,
                             StreamLosses& losses);

}  // namespace brevinor
