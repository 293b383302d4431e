// Reading a byte range of a volume around its bad sectors.
//
// A failing disk answers a large read that reaches a bad sector with a short count (or
// nothing at all), which would cost every byte after it. ReadAround retries what a read
// left out in smaller pieces, down to one sector, so that only the sectors that really
// cannot be read are lost. Lost bytes are zeros in the buffer and are listed by position,
// so a caller can say exactly what is missing; nothing is silently zero-filled.
#pragma once

#include <cstdint>
#include <vector>

#include "common/Bytes.h"
#include "platform/Volume.h"

namespace brevinor {

// The sector size used when a caller gives 0.
inline constexpr std::uint32_t kDefaultRetrySectorSize = 512;

// Reads buffer.size() bytes at offset through volume. When the read comes back whole, that
// one ReadAt is all it costs. Otherwise the rest is read again in pieces that halve down to
// sectorSize (pieces end on multiples of sectorSize counted from the volume's start), and
// the pieces that still fail are zero-filled in the buffer and appended to lost. Bytes past
// the volume's end (when its size is known) are lost without being tried; so is a range
// that would reach 2^64. A lost range that starts where the last range in lost ends is
// merged into it, so a caller reading a file piece by piece gets one range per hole.
// Returns the count of bytes really read (buffer.size() minus the bytes lost).
std::size_t ReadAround(VolumeReader& volume, std::uint64_t offset, MutableByteView buffer, std::uint32_t sectorSize,
                       std::vector<ByteRange>& lost);

// Appends range to ranges, merged into the last one when it starts where that one ends.
void AppendByteRange(std::vector<ByteRange>& ranges, ByteRange range);

}  // namespace brevinor
