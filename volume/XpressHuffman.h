// XPRESS with Huffman coding, the compression of Windows' overlay filter (WOF) files with
// 4, 8 or 16 KiB chunks and of WIM resources, undone for one chunk.
//
// A chunk starts with the code lengths of 512 symbols, 4 bits each (256 bytes, the low
// nibble first), then a bit stream of 16-bit little-endian words read most significant
// bit first. Symbols below 256 are literal bytes; symbol 256 + 16 * k + l is a match of
// offset 2^k plus k further bits and length l + 3, where l = 15 continues in the plain
// bytes that follow the bits read so far (one byte, or 255 and then 16 bits).
//
// One table serves 65536 bytes of output, more than any WOF chunk holds: larger outputs
// are refused. The decoder reads no byte outside compressed nor writes outside out, and
// its work is bounded by out's size.
#pragma once

#include <cstddef>
#include <string>

#include "common/Bytes.h"

namespace brevinor {

// The most bytes one chunk (one Huffman table) stands for.
inline constexpr std::size_t kXpressMaxChunk = 65536;

struct ChunkDecodeResult {
    std::size_t produced = 0;  // bytes of out written, on error too (the good part)
    std::string error;         // empty on success; otherwise where (input byte) and why
    bool ok() const { return error.empty(); }
};

// Decompresses the chunk in compressed into out, which must be filled exactly
// (out.size() is the chunk's uncompressed size, at most kXpressMaxChunk). A match that
// reaches before the chunk's start or past out's end, a code table that cannot be a
// Huffman code, or a stream that ends early is an error.
ChunkDecodeResult DecompressXpressHuffman(ByteView compressed, MutableByteView out);

}  // namespace brevinor
