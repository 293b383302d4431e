/*
 * Builds the tables a canonical code decodes by: per-length counts, first codes and start indices,
 * the used symbols in length-then-value order, and a fast table for short codes. DecodeLong reuses
 * the per-length tables for longer ones.
 */
#include "volume/CanonicalHuffman.h"

#include <algorithm>

namespace brevinor {

bool CanonicalHuffman::Build(const std::uint8_t* lengths, std::size_t count) {
    if (count > kMaxSymbols) return false;
    count_.fill(0);
    for (std::size_t s = 0; s < count; ++s) {
        if (lengths[s] > kMaxLength) return false;
        ++count_[lengths[s]];
    }
    // Unused symbols (length 0) take no code.
    count_[0] = 0;
    // Kraft: the codes of each length must fit in what shorter codes leave free.
    std::uint32_t code = 0;
    std::uint16_t index = 0;
    for (unsigned len = 1; len <= kMaxLength; ++len) {
        code <<= 1;
        firstCode_[len] = code;
        firstIndex_[len] = index;
        code += count_[len];
        index = static_cast<std::uint16_t>(index + count_[len]);
        // Example: two codes of length 1 make code 2, which exactly fills one bit; a third makes 3
        // > 2 and fails.
        if (code > (1u << len)) return false;
    }
    std::array<std::uint16_t, kMaxLength + 1> next = firstIndex_;
    for (std::size_t s = 0; s < count; ++s) {
        if (lengths[s] != 0) sorted_[next[lengths[s]]++] = static_cast<std::uint16_t>(s);
    }
    fast_.fill(0);
    for (unsigned len = 1; len <= kFastBits; ++len) {
        for (unsigned i = 0; i < count_[len]; ++i) {
            const std::uint32_t c = firstCode_[len] + i;
            const std::uint16_t symbol = sorted_[firstIndex_[len] + i];
            // len is at least 1, so even symbol 0 gives a nonzero entry.
            const std::uint16_t entry = static_cast<std::uint16_t>(symbol << 5 | len);
            const unsigned spread = kFastBits - len;
            std::fill_n(fast_.begin() + (static_cast<std::size_t>(c) << spread), std::size_t{1} << spread, entry);
        }
    }
    return true;
}

CanonicalHuffman::Decoded CanonicalHuffman::DecodeLong(std::uint32_t peek) const {
    for (unsigned len = kFastBits + 1; len <= kMaxLength; ++len) {
        const std::uint32_t code = (peek & 0xFFFF) >> (kMaxLength - len);
        // A code below this length's first code wraps to a huge rank, so it is rejected too.
        const std::uint32_t rank = code - firstCode_[len];
        if (rank < count_[len]) return {sorted_[firstIndex_[len] + rank], static_cast<std::uint8_t>(len)};
    }
    return {};
}

}  // namespace brevinor
