// Copies an LZ77 match within a decoder's output: length bytes from offset bytes back.
// The caller has checked that the source starts inside the output and that the copy
// ends at or before end. A source that overlaps the bytes written repeats them, as the
// formats require.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace brevinor {

inline void CopyMatch(std::uint8_t* to, const std::uint8_t* end, std::size_t offset, std::size_t length) {
    const std::uint8_t* from = to - offset;
    // Eight bytes at a time while the writes, rounded up to eight, stay inside the output.
    if (offset >= 8 && static_cast<std::size_t>(end - to) >= length + 8) {
        std::uint8_t* const stop = to + length;
        do {
            std::memcpy(to, from, 8);
            to += 8;
            from += 8;
        } while (to < stop);
        return;
    }
    for (std::size_t i = 0; i < length; ++i) to[i] = from[i];
}

}  // namespace brevinor
