// A canonical Huffman code read most significant bit first, as XPRESS (Huffman) and LZX
// write them: codes are handed out in order of length, then of symbol, each one the
// previous plus one. Built from the symbols' code lengths alone (0: symbol unused).
//
// Decoding looks the first kFastBits bits up in a table; longer codes are found by
// walking the code lengths above it. A bit pattern that no code starts with (an
// incomplete code) decodes as "no symbol", so a damaged stream cannot pick an unused one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace brevinor {

class CanonicalHuffman {
public:
    static constexpr unsigned kMaxLength = 16;
    static constexpr std::size_t kMaxSymbols = 1024;
    static constexpr unsigned kFastBits = 11;

    struct Decoded {
        std::uint16_t symbol = 0;
        std::uint8_t length = 0;  // 0 when the bits start no code
    };

    // Builds the code from lengths[0..count) (each 0..kMaxLength). False when the lengths
    // describe more codes than the bits can hold (an over-subscribed code).
    bool Build(const std::uint8_t* lengths, std::size_t count);

    // The symbol whose code starts the 16 bits in peek (first bit in bit 15).
    Decoded Decode(std::uint32_t peek) const {
        const std::uint16_t entry = fast_[peek >> (kMaxLength - kFastBits)];
        if (entry != 0) return {static_cast<std::uint16_t>(entry >> 5), static_cast<std::uint8_t>(entry & 31)};
        return DecodeLong(peek);
    }

private:
    Decoded DecodeLong(std::uint32_t peek) const;

    // Fast entries: symbol << 5 | length; 0 for a code longer than kFastBits or none.
    std::array<std::uint16_t, std::size_t{1} << kFastBits> fast_{};
    std::array<std::uint32_t, kMaxLength + 1> firstCode_{};   // code of the first symbol of each length
    std::array<std::uint16_t, kMaxLength + 1> count_{};       // symbols of each length
    std::array<std::uint16_t, kMaxLength + 1> firstIndex_{};  // where they start in sorted_
    std::array<std::uint16_t, kMaxSymbols> sorted_{};         // used symbols by length, then value
};

}  // namespace brevinor
