/*
 * Decodes one XPRESS-Huffman chunk into an output buffer of exactly its uncompressed size. The
 * first 256 bytes give 512 four-bit code lengths, which build a canonical Huffman code.
 * XpressReader then supplies both the bit stream and the plain bytes of long match lengths from
 * the same position. Each decoded symbol is either written as a literal or, after checks against
 * the bytes already written and the room left, copied as a match with CopyMatch. Every error goes
 * through Fail, which keeps the count of good bytes produced.
 */
#include "volume/XpressHuffman.h"

#include <array>
#include <cstdint>

#include "volume/CanonicalHuffman.h"
#include "volume/MatchCopy.h"

namespace brevinor {
namespace {

constexpr std::size_t kSymbols = 512;
// Two 4-bit lengths per byte.
constexpr std::size_t kTableBytes = kSymbols / 2;
constexpr unsigned kMaxCodeLength = 15;
constexpr std::size_t kMinMatch = 3;

// The bit stream with its interleaved plain bytes: 16 + extra bits are held at the top
// of bits, and pos is where the next word or plain byte comes from.
class XpressReader {
public:
    // Reading starts after the code table. Two words fill 32 bits: the first sits on top where
    // Peek16 sees it, and the second is the 16 extra bits.
    explicit XpressReader(ByteView in) : in_(in), pos_(kTableBytes) {
        bits_ = Word() << 16;
        bits_ |= Word();
    }
    std::uint32_t Peek16() const { return bits_ >> 16; }
    std::uint32_t Peek(unsigned n) const { return n == 0 ? 0 : bits_ >> (32 - n); }
    // For example, from extra_ 16, Skip(12) leaves 4, and a further Skip(10) gives -6. The next
    // word is then shifted left by 6 to sit just below the 10 bits still held, and extra_ becomes
    // 10.
    void Skip(unsigned n) {
        bits_ <<= n;
        extra_ -= static_cast<int>(n);
        if (extra_ < 0) {
            bits_ |= Word() << -extra_;
            extra_ += 16;
        }
    }
    // pos_ already lies past the words preloaded into bits_, so plain bytes are the ones after the
    // buffered bits, as the format places them.
    bool Byte(std::uint32_t& value) {
        if (pos_ >= in_.size()) return false;
        value = in_[pos_++];
        return true;
    }
    bool Word16(std::uint32_t& value) {
        // This is written so that pos_ + 2 cannot overflow.
        if (pos_ > in_.size() || in_.size() - pos_ < 2) return false;
        value = LoadLittleEndian<2>(in_.data() + pos_);
        pos_ += 2;
        return true;
    }
    // True once bits past the input's end have been used (the buffer reads ahead 16 + extra bits).
    bool Overrun() const { return static_cast<int>(wordsPastEnd_) * 16 > 16 + extra_; }
    std::size_t Position() const { return pos_; }

private:
    // Past the end, a zero word is supplied and counted, and pos_ does not move, so later Byte and
    // Word16 calls fail.
    std::uint32_t Word() {
        if (pos_ + 2 <= in_.size()) {
            const std::uint32_t w = static_cast<std::uint32_t>(LoadLittleEndian<2>(in_.data() + pos_));
            pos_ += 2;
            return w;
        }
        ++wordsPastEnd_;
        return 0;
    }

    ByteView in_;
    std::size_t pos_;
    std::uint32_t bits_ = 0;
    int extra_ = 16;
    unsigned wordsPastEnd_ = 0;
};

ChunkDecodeResult Fail(std::size_t produced, std::size_t at, const std::string& why) {
    return {produced, "byte " + std::to_string(at) + ": " + why};
}

}  // namespace

ChunkDecodeResult DecompressXpressHuffman(ByteView compressed, MutableByteView out) {
    if (out.size() > kXpressMaxChunk) return Fail(0, 0, "a chunk of more than 65536 bytes");
    if (out.empty()) return {};
    if (compressed.size() < kTableBytes) return Fail(0, compressed.size(), "the code table is cut off");
    std::array<std::uint8_t, kSymbols> lengths{};
    // Symbol 2k takes the low nibble of byte k, and symbol 2k + 1 takes the high nibble.
    for (std::size_t i = 0; i < kSymbols; ++i) lengths[i] = (compressed[i / 2] >> (4 * (i & 1))) & 0x0F;
    CanonicalHuffman code;
    if (!code.Build(lengths.data(), kSymbols)) return Fail(0, 0, "the code table is not a Huffman code");

    XpressReader reader(compressed);
    std::uint8_t* const begin = out.data();
    std::uint8_t* const end = begin + out.size();
    std::uint8_t* o = begin;
    while (o < end) {
        if (reader.Overrun()) return Fail(o - begin, compressed.size(), "the stream ends early");
        const CanonicalHuffman::Decoded d = code.Decode(reader.Peek16());
        // A length of 0 means no code matches the 16 peeked bits.
        if (d.length == 0) return Fail(o - begin, reader.Position(), "bits that start no code");
        reader.Skip(d.length);
        if (d.symbol < 256) {
            *o++ = static_cast<std::uint8_t>(d.symbol);
            continue;
        }
        // For example, symbol 300 gives 44: length field 12 and 2 offset bits, which decode as a
        // match of 15 bytes at an offset of 4 to 7.
        const unsigned matchSymbol = d.symbol - 256u;
        std::uint32_t length = matchSymbol & 15;
        const unsigned offsetBits = matchSymbol >> 4;
        // Length field 15 continues in plain bytes. A byte of 20 gives 35 + 3 = 38, while a byte
        // of 255 is replaced whole by the next 16-bit word, which must be at least 15.
        if (length == 15) {
            std::uint32_t more = 0;
            if (!reader.Byte(more)) return Fail(o - begin, compressed.size(), "the stream ends early");
            length += more;
            if (more == 255) {
                if (!reader.Word16(more)) return Fail(o - begin, compressed.size(), "the stream ends early");
                if (more < 15) return Fail(o - begin, reader.Position(), "a match length below its minimum");
                length = more;
            }
        }
        length += kMinMatch;
        // With no offset bits, Peek(0) returns 0 instead of shifting by 32, so the offset is 1.
        const std::size_t offset = (std::size_t{1} << offsetBits) | reader.Peek(offsetBits);
        reader.Skip(offsetBits);
        const std::size_t done = static_cast<std::size_t>(o - begin);
        // offset may equal done, which reaches back to the first byte of out.
        if (offset > done) return Fail(done, reader.Position(), "a match before the start of the chunk");
        if (length > static_cast<std::size_t>(end - o)) {
            return Fail(done, reader.Position(), "a match past the end of the chunk");
        }
        CopyMatch(o, end, offset, length);
        o += length;
    }
    // This check runs even with out full: a last symbol decoded from bits past the input's end is
    // still an error.
    if (reader.Overrun()) return Fail(out.size(), compressed.size(), "the stream ends early");
    return {out.size(), {}};
}

}  // namespace brevinor
