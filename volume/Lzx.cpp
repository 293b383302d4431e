#include "volume/Lzx.h"

#include <array>
#include <cstdint>
#include <algorithm>
#include <cstring>

#include "volume/CanonicalHuffman.h"
#include "volume/MatchCopy.h"

namespace brevinor {
namespace {

constexpr unsigned kOffsetSlots = 30;  // enough for offsets within a 32 KiB window
constexpr unsigned kLengthHeaders = 8;
constexpr std::size_t kMainSymbols = 256 + kOffsetSlots * kLengthHeaders;
constexpr std::size_t kLengthSymbols = 249;
constexpr std::size_t kAlignedSymbols = 8;
constexpr std::size_t kPretreeSymbols = 20;
constexpr std::size_t kMinMatch = 2;
constexpr std::uint32_t kDefaultBlockSize = 32768;
constexpr std::int32_t kTranslationFileSize = 12000000;
constexpr std::size_t kTranslationTail = 10;  // no call is translated in the last 10 bytes

enum BlockType : unsigned { kVerbatim = 1, kAligned = 2, kUncompressed = 3 };

struct OffsetSlots {
    std::array<std::uint32_t, kOffsetSlots> base{};
    std::array<std::uint8_t, kOffsetSlots> extraBits{};
    constexpr OffsetSlots() {
        std::uint32_t next = 0;
        for (unsigned s = 0; s < kOffsetSlots; ++s) {
            extraBits[s] = static_cast<std::uint8_t>(s < 4 ? 0 : (s - 2) / 2);
            base[s] = next;
            next += 1u << extraBits[s];
        }
    }
};
constexpr OffsetSlots kSlots;

// Words of 16 bits, most significant bit first, held 32 to 63 at a time. Reads past the
// input's end give zeros and are counted: a chunk that needs them is cut off.
class LzxBits {
public:
    explicit LzxBits(ByteView in) : in_(in) { Refill(); }

    std::uint32_t Peek16() {
        if (count_ < 16) Refill();
        return static_cast<std::uint32_t>(bits_ >> 48);
    }
    std::uint32_t Read(unsigned n) {
        if (n == 0) return 0;
        if (count_ < n) Refill();
        const std::uint32_t v = static_cast<std::uint32_t>(bits_ >> (64 - n));
        Skip(n);
        return v;
    }
    void Skip(unsigned n) {
        bits_ <<= n;
        count_ -= n;
    }
    // To the next 16-bit boundary; a stream already on one skips a whole word.
    void Align() {
        if (count_ == 0) Refill();
        Skip(count_ % 16 == 0 ? 16 : count_ % 16);
    }
    // The byte where the next unread whole word starts (after Align).
    std::size_t BytePosition() const { return pos_ - count_ / 8; }
    void RestartAt(std::size_t position) {
        pos_ = position;
        bits_ = 0;
        count_ = 0;
        Refill();
    }
    // True once bits past the input's end have been used.
    bool Overrun() const { return pastEnd_ * 16 > count_; }

private:
    void Refill() {
        while (count_ <= 48) {
            std::uint64_t w = 0;
            if (pos_ + 2 <= in_.size()) {
                w = LoadLittleEndian<2>(in_.data() + pos_);
            } else {
                ++pastEnd_;
            }
            pos_ += 2;
            bits_ |= w << (48 - count_);
            count_ += 16;
        }
    }

    ByteView in_;
    std::size_t pos_ = 0;
    std::uint64_t bits_ = 0;
    unsigned count_ = 0;
    std::size_t pastEnd_ = 0;
};

struct Failure {
    const char* what = nullptr;
};

// Reads lengths[from, to) through a pretree, as differences from their previous values.
bool ReadLengths(LzxBits& in, std::uint8_t* lengths, std::size_t from, std::size_t to) {
    std::array<std::uint8_t, kPretreeSymbols> pre{};
    for (std::uint8_t& l : pre) l = static_cast<std::uint8_t>(in.Read(4));
    CanonicalHuffman pretree;
    if (!pretree.Build(pre.data(), pre.size())) return false;
    const auto symbol = [&](unsigned& s) {
        const CanonicalHuffman::Decoded d = pretree.Decode(in.Peek16());
        if (d.length == 0) return false;
        in.Skip(d.length);
        s = d.symbol;
        return true;
    };
    const auto fromPrevious = [](std::uint8_t previous, unsigned s) {
        return static_cast<std::uint8_t>((previous + 17 - s) % 17);
    };
    for (std::size_t i = from; i < to;) {
        unsigned s = 0;
        if (!symbol(s)) return false;
        if (s <= 16) {
            lengths[i] = fromPrevious(lengths[i], s);
            ++i;
            continue;
        }
        std::size_t run = 0;
        std::uint8_t value = 0;
        if (s == 17) {
            run = 4 + in.Read(4);
        } else if (s == 18) {
            run = 20 + in.Read(5);
        } else {
            run = 4 + in.Read(1);
            unsigned t = 0;
            if (!symbol(t) || t > 16) return false;
            value = fromPrevious(lengths[i], t);
        }
        if (run > to - i) return false;
        for (std::size_t k = 0; k < run; ++k) lengths[i++] = value;
        if (in.Overrun()) return false;
    }
    return !in.Overrun();
}

// Undoes the encoder's rewriting of the targets of 0xE8 calls as absolute positions.
void UndoCallTranslation(MutableByteView out) {
    if (out.size() <= kTranslationTail) return;
    const std::size_t last = out.size() - kTranslationTail;
    for (std::size_t i = 0; i < last;) {
        if (out[i] != 0xE8) {
            ++i;
            continue;
        }
        std::uint8_t* field = out.data() + i + 1;
        const auto absolute = static_cast<std::int32_t>(LoadLittleEndian<4>(field));
        const auto position = static_cast<std::int32_t>(i);
        if (absolute >= -position && absolute < kTranslationFileSize) {
            const std::int32_t relative = absolute >= 0 ? absolute - position : absolute + kTranslationFileSize;
            const auto u = static_cast<std::uint32_t>(relative);
            field[0] = static_cast<std::uint8_t>(u);
            field[1] = static_cast<std::uint8_t>(u >> 8);
            field[2] = static_cast<std::uint8_t>(u >> 16);
            field[3] = static_cast<std::uint8_t>(u >> 24);
        }
        i += 5;
    }
}

class ChunkDecoder {
public:
    ChunkDecoder(ByteView in, MutableByteView out) : in_(in), bits_(in), out_(out) {}

    ChunkDecodeResult Run() {
        std::size_t pos = 0;
        std::size_t carried = 0;  // bytes of the last match that ran into the next block
        while (pos < out_.size()) {
            const unsigned type = bits_.Read(3);
            std::uint32_t size = bits_.Read(1) != 0 ? kDefaultBlockSize : bits_.Read(16);
            if (bits_.Overrun()) return Fail(pos, "the stream ends early");
            if (size == 0) return Fail(pos, "a block of no bytes");
            if (carried > size) return Fail(pos, "a match runs past the next block");
            // The last block may claim more than the chunk holds: decoding stops at its end.
            const std::size_t stop = std::min(pos + size - carried, out_.size());
            const char* error = nullptr;
            if (type == kUncompressed) {
                if (carried != 0) return Fail(pos, "a match runs into a block stored as it is");
                error = Uncompressed(pos, stop, size);
            } else if (type == kVerbatim || type == kAligned) {
                error = Compressed(type == kAligned, pos, stop);
                carried = pos > stop ? pos - stop : 0;
            } else {
                return Fail(pos, "an unknown block type");
            }
            if (error != nullptr) return Fail(pos, error);
        }
        if (bits_.Overrun()) return Fail(out_.size(), "the stream ends early");
        UndoCallTranslation(out_);
        return {out_.size(), {}};
    }

private:
    ChunkDecodeResult Fail(std::size_t pos, const char* why) const {
        return {pos, "byte " + std::to_string(bits_.BytePosition()) + ": " + why};
    }

    const char* Uncompressed(std::size_t& pos, std::size_t stop, std::size_t size) {
        bits_.Align();
        std::size_t at = bits_.BytePosition();
        if (at > in_.size() || in_.size() - at < 12) return "the stream ends early";
        for (std::uint32_t& r : recent_) {
            r = static_cast<std::uint32_t>(LoadLittleEndian<4>(in_.data() + at));
            at += 4;
        }
        const std::size_t copy = stop - pos;
        if (in_.size() - at < copy) return "the stream ends early";
        std::memcpy(out_.data() + pos, in_.data() + at, copy);
        pos += copy;
        at += size + (size & 1);  // an odd block is followed by one byte of padding
        bits_.RestartAt(at);
        return nullptr;
    }

    const char* Compressed(bool aligned, std::size_t& pos, std::size_t stop) {
        if (aligned) {
            std::array<std::uint8_t, kAlignedSymbols> lengths{};
            for (std::uint8_t& l : lengths) l = static_cast<std::uint8_t>(bits_.Read(3));
            if (!alignedCode_.Build(lengths.data(), lengths.size())) return "an aligned offset code that is not a Huffman code";
        }
        if (!ReadLengths(bits_, mainLengths_.data(), 0, 256) ||
            !ReadLengths(bits_, mainLengths_.data(), 256, kMainSymbols)) {
            return "main code lengths that do not decode";
        }
        if (!mainCode_.Build(mainLengths_.data(), kMainSymbols)) return "a main code that is not a Huffman code";
        if (!ReadLengths(bits_, lengthLengths_.data(), 0, kLengthSymbols)) return "length code lengths that do not decode";
        if (!lengthCode_.Build(lengthLengths_.data(), kLengthSymbols)) return "a length code that is not a Huffman code";

        std::uint8_t* const out = out_.data();
        while (pos < stop) {
            if (bits_.Overrun()) return "the stream ends early";
            const CanonicalHuffman::Decoded main = mainCode_.Decode(bits_.Peek16());
            if (main.length == 0) return "bits that start no main code";
            bits_.Skip(main.length);
            if (main.symbol < 256) {
                out[pos++] = static_cast<std::uint8_t>(main.symbol);
                continue;
            }
            const unsigned matchSymbol = main.symbol - 256u;
            std::size_t length = matchSymbol % kLengthHeaders;
            const unsigned slot = matchSymbol / kLengthHeaders;
            if (length == kLengthHeaders - 1) {
                const CanonicalHuffman::Decoded extra = lengthCode_.Decode(bits_.Peek16());
                if (extra.length == 0) return "bits that start no length code";
                bits_.Skip(extra.length);
                length += extra.symbol;
            }
            length += kMinMatch;
            std::uint32_t offset = 0;
            if (slot < 3) {
                offset = recent_[slot];
                recent_[slot] = recent_[0];
                recent_[0] = offset;
            } else {
                const unsigned extraBits = kSlots.extraBits[slot];
                std::uint32_t formatted = kSlots.base[slot];
                if (aligned && extraBits >= 3) {
                    formatted += bits_.Read(extraBits - 3) << 3;
                    const CanonicalHuffman::Decoded a = alignedCode_.Decode(bits_.Peek16());
                    if (a.length == 0) return "bits that start no aligned offset code";
                    bits_.Skip(a.length);
                    formatted += a.symbol;
                } else {
                    formatted += bits_.Read(extraBits);
                }
                offset = formatted - 2;
                recent_[2] = recent_[1];
                recent_[1] = recent_[0];
                recent_[0] = offset;
            }
            if (offset == 0 || offset > pos) return "a match before the start of the chunk";
            if (length > out_.size() - pos) return "a match past the end of the chunk";
            CopyMatch(out + pos, out + out_.size(), offset, length);
            pos += length;
        }
        return nullptr;
    }

    ByteView in_;
    LzxBits bits_;
    MutableByteView out_;
    std::array<std::uint32_t, 3> recent_{1, 1, 1};
    std::array<std::uint8_t, kMainSymbols> mainLengths_{};
    std::array<std::uint8_t, kLengthSymbols> lengthLengths_{};
    CanonicalHuffman mainCode_;
    CanonicalHuffman lengthCode_;
    CanonicalHuffman alignedCode_;
};

}  // namespace

ChunkDecodeResult DecompressLzx(ByteView compressed, MutableByteView out) {
    if (out.size() > kLzxMaxChunk) return {0, "byte 0: a chunk of more than 32768 bytes"};
    if (out.empty()) return {};
    return ChunkDecoder(compressed, out).Run();
}

}  // namespace brevinor
