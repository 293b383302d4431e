// LZX as WIM resources and Windows' overlay filter (WOF) files use it, undone for one
// chunk of at most 32 KiB: the window is the chunk, every chunk starts afresh (no state
// carried from the chunk before), and the 0xE8 call translation is always on, with a
// file size of 12000000 and positions counted from the chunk's start.
//
// The chunk is a series of blocks (verbatim, aligned offset or uncompressed), each
// starting with its type (3 bits) and size (1 bit set for 32768, else 16 bits). The bit
// stream is 16-bit little-endian words read most significant bit first; Huffman code
// lengths are sent through a pretree as differences from the block before.
//
// The decoder reads no byte outside compressed nor writes outside out, and its work is
// bounded by out's size.
#pragma once

#include <cstddef>

#include "common/Bytes.h"
#include "volume/XpressHuffman.h"

namespace brevinor {

// The most bytes one chunk stands for.
inline constexpr std::size_t kLzxMaxChunk = 32768;

// Decompresses the chunk in compressed into out, which must be filled exactly
// (out.size() is the chunk's uncompressed size, at most kLzxMaxChunk). An unknown block
// type, a code that cannot be a Huffman code, a match before the chunk's start or past
// its end, or a stream that ends early is an error.
ChunkDecodeResult DecompressLzx(ByteView compressed, MutableByteView out);

}  // namespace brevinor
