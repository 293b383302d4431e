#include "volume/Lznt1.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace brevinor {
namespace {

constexpr std::uint16_t kChunkCompressedFlag = 0x8000;
constexpr std::uint16_t kChunkSizeMask = 0x0FFF;  // size of the chunk's data - 1
constexpr std::size_t kChunkHeaderSize = 2;
constexpr std::size_t kBackReferenceSize = 2;
constexpr std::size_t kMinimumMatch = 3;  // a back-reference copies at least 3 bytes
// A back-reference's offset field grows with the chunk's output so far: at least 4 bits,
// at most 12 (enough to reach back to the chunk's first byte from its 4096th).
constexpr unsigned kMinimumOffsetBits = 4;

// Where a chunk went wrong: the input offset of the bad header or token, and why.
struct ChunkFault {
    std::size_t inputOffset = 0;
    const char* what = nullptr;
};

// What decoding one chunk gave: the bytes written to its window, and a fault if any.
struct ChunkOutcome {
    std::size_t written = 0;
    ChunkFault fault;
};

// Why needed bytes of output do not fit a chunk's window: the chunk's own limit, or else the unit's end.
const char* OverflowReason(std::size_t needed) {
    return needed > kLznt1ChunkSize ? "chunk decodes to more than 4096 bytes" : "output beyond the end of the unit";
}

// Decodes a compressed chunk's data (inputOffset: where it starts in the stream) into
// window, which holds min(4096, what is left of the unit) bytes.
ChunkOutcome DecodeCompressedChunk(ByteView data, std::size_t inputOffset, MutableByteView window) {
    std::size_t in = 0;
    std::size_t pos = 0;
    while (in < data.size()) {
        const std::uint8_t flags = data[in++];
        for (unsigned bit = 0; bit < 8 && in < data.size(); ++bit) {
            const std::size_t tokenOffset = inputOffset + in;
            if (((flags >> bit) & 1U) == 0) {
                if (pos >= window.size()) return {pos, {tokenOffset, OverflowReason(pos + 1)}};
                window[pos++] = data[in++];
                continue;
            }
            if (data.size() - in < kBackReferenceSize) {
                return {pos, {tokenOffset, "back-reference cut off by the end of the chunk"}};
            }
            const std::uint16_t token = static_cast<std::uint16_t>(data[in] | (data[in + 1] << 8));
            in += kBackReferenceSize;
            if (pos == 0) return {pos, {tokenOffset, "back-reference before the start of the chunk"}};
            const unsigned offsetBits =
                std::max(kMinimumOffsetBits, static_cast<unsigned>(std::bit_width(pos - 1)));
            const unsigned lengthBits = 16 - offsetBits;
            const std::size_t distance = (static_cast<std::size_t>(token) >> lengthBits) + 1;
            const std::size_t length = (token & ((1U << lengthBits) - 1)) + kMinimumMatch;
            if (distance > pos) return {pos, {tokenOffset, "back-reference before the start of the chunk"}};
            if (length > window.size() - pos) {
                return {pos, {tokenOffset, OverflowReason(pos + length)}};
            }
            // A source that overlaps the bytes being written (a run) is copied forwards, byte by byte.
            std::uint8_t* to = window.data() + pos;
            const std::uint8_t* from = to - distance;
            if (distance >= length) {
                std::memcpy(to, from, length);
            } else {
                for (std::size_t i = 0; i < length; ++i) to[i] = from[i];
            }
            pos += length;
        }
    }
    return {pos, {}};
}

std::string Describe(std::size_t chunk, const ChunkFault& fault) {
    return "chunk " + std::to_string(chunk) + " at byte " + std::to_string(fault.inputOffset) + ": " + fault.what;
}

}  // namespace

Lznt1Result DecompressLznt1(ByteView compressed, MutableByteView out) {
    Lznt1Result result;
    // Chunk k stands for the unit's bytes from k * 4096: out has room for this many.
    const std::size_t chunksInUnit = out.size() / kLznt1ChunkSize + (out.size() % kLznt1ChunkSize != 0 ? 1 : 0);
    std::size_t in = 0;
    for (std::size_t chunk = 0; chunk < chunksInUnit && in < compressed.size(); ++chunk) {
        const std::size_t chunkStart = chunk * kLznt1ChunkSize;
        if (compressed.size() - in < kChunkHeaderSize) {
            result.error = Describe(chunk, {in, "chunk header cut off by the end of the input"});
            break;
        }
        const std::uint16_t header = ReadU16(compressed, in);
        if (header == 0) break;
        const std::size_t dataSize = (header & kChunkSizeMask) + 1U;
        if (compressed.size() - in - kChunkHeaderSize < dataSize) {
            result.error = Describe(chunk, {in, "chunk data cut off by the end of the input"});
            break;
        }
        const ByteView data = compressed.subspan(in + kChunkHeaderSize, dataSize);
        const MutableByteView window =
            out.subspan(chunkStart, std::min(kLznt1ChunkSize, out.size() - chunkStart));

        // A short chunk before this one leaves zeros up to this chunk's start.
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(result.produced),
                  out.begin() + static_cast<std::ptrdiff_t>(chunkStart), std::uint8_t{0});
        result.produced = chunkStart;

        ChunkOutcome outcome;
        if ((header & kChunkCompressedFlag) != 0) {
            outcome = DecodeCompressedChunk(data, in + kChunkHeaderSize, window);
        } else if (dataSize > window.size()) {
            outcome.fault = {in, OverflowReason(dataSize)};
        } else {
            std::memcpy(window.data(), data.data(), dataSize);
            outcome.written = dataSize;
        }
        result.produced += outcome.written;
        if (outcome.fault.what != nullptr) {
            result.error = Describe(chunk, outcome.fault);
            break;
        }
        in += kChunkHeaderSize + dataSize;
    }
    return result;
}

}  // namespace brevinor
