/*
 * Holds the zero-filling read helper and MemoryVolume's bounds-checked copy out of its byte array.
 */
#include "platform/Volume.h"

#include <algorithm>
#include <cstring>

namespace brevinor {

std::size_t ReadVolumeAt(VolumeReader& volume, std::uint64_t offset, MutableByteView buffer) {
    // The count is capped at the buffer's size so a reader that over-reports cannot make the fill
    // start past the end.
    const std::size_t got = std::min(volume.ReadAt(offset, buffer), buffer.size());
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(got), buffer.end(), std::uint8_t{0});
    return got;
}

std::size_t MemoryVolume::ReadAt(std::uint64_t offset, MutableByteView buffer) {
    if (offset >= bytes_.size()) return 0;
    const std::size_t count = std::min<std::uint64_t>(buffer.size(), bytes_.size() - offset);
    std::memcpy(buffer.data(), bytes_.data() + offset, count);
    return count;
}

}  // namespace brevinor
