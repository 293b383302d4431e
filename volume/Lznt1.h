// LZNT1, the compression of NTFS compressed files, undone for one compression unit.
//
// A compressed $DATA is cut into compression units (normally 16 clusters). A unit whose
// data needs fewer clusters than the unit holds is stored as an LZNT1 stream: chunks, each
// starting with a 16-bit little-endian header (low 12 bits: size of the chunk's data - 1;
// bit 15: compressed; a header of 0 ends the stream) and standing for up to 4096 bytes of
// the unit. A chunk without the compressed bit is copied as it is; a compressed chunk is a
// series of flag bytes, each followed by eight tokens: a literal byte (flag bit 0) or a
// 16-bit back-reference into the chunk's own output (flag bit 1).
//
// Chunk k of a stream stands for the unit's bytes from k * 4096. A chunk that decodes to
// fewer than 4096 bytes and is followed by another chunk leaves zeros up to the next one.
//
// The decoder works on bytes only: no volume, no reporting. It never reads outside the
// input span nor writes outside the output span.
#pragma once

#include <cstddef>
#include <string>

#include "common/Bytes.h"

namespace brevinor {

// The most bytes one chunk stands for.
inline constexpr std::size_t kLznt1ChunkSize = 4096;

// The result of decompressing one compression unit.
struct Lznt1Result {
    std::size_t produced = 0;  // bytes written to the start of out
    std::string error;         // empty on success; otherwise which chunk (counted from 0) and the
                               // byte offset in the input, e.g.
                               // "chunk 3 at byte 8200: back-reference before the start of the chunk"
    bool ok() const { return error.empty(); }
};

// Decompresses the LZNT1 stream in compressed into out (out.size() is the unit's size in
// bytes). Stops at a zero chunk header, at the end of compressed, or when out has no room
// for another chunk (the next one would start at or past its end). A malformed chunk is an
// error: a header or chunk data cut off by the end of the input, a back-reference before
// the chunk's start or cut off by the chunk's end, a chunk that decodes to more than 4096
// bytes, output beyond out. produced then counts the bytes decoded before the error, the
// failing chunk's first bytes included. The bytes of out past produced are left as they were.
Lznt1Result DecompressLznt1(ByteView compressed, MutableByteView out);

}  // namespace brevinor
