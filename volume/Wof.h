// Files compressed by Windows' overlay filter (WOF: CompactOS, `compact /exe:`).
//
// Such a file's unnamed $DATA is sparse at the file's full size and holds no clusters; a
// reparse point (tag 0x80000017) names the provider and the algorithm, and the bytes lie
// compressed in the named stream WofCompressedData: a table of where each chunk ends
// (every chunk but the first; 4-byte entries, 8-byte for files above 4 GiB, counted from
// the table's end), then the chunks, each compressed on its own. A chunk whose stored
// size equals its uncompressed size is stored as it is.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/Bytes.h"
#include "common/Error.h"
#include "volume/XpressHuffman.h"

namespace brevinor {

inline constexpr std::uint32_t kWofReparseTag = 0x80000017;
inline constexpr std::uint32_t kTypeReparsePoint = 0xC0;
inline constexpr std::string_view kWofStreamName = "WofCompressedData";

enum class WofAlgorithm : std::uint8_t { Xpress4K = 0, Lzx = 1, Xpress8K = 2, Xpress16K = 3 };

struct WofCompression {
    WofAlgorithm algorithm = WofAlgorithm::Xpress4K;
    std::uint32_t chunkSize = 4096;
};

// "XPRESS 4 KiB", "LZX 32 KiB", ...
std::string_view WofAlgorithmName(WofAlgorithm algorithm);

// True when the reparse point attribute's value carries the WOF tag.
bool IsWofReparsePoint(ByteView reparseValue);

// The compression a WOF reparse point names. An error for a provider other than the
// per-file one (a WIM-backed file keeps its bytes in a WIM file elsewhere) or an unknown
// version or algorithm.
Result<WofCompression> ReadWofReparsePoint(ByteView reparseValue);

// The chunks of a file of size bytes.
class WofChunkTable {
public:
    WofChunkTable(std::uint64_t size, std::uint32_t chunkSize);

    std::uint64_t Chunks() const { return chunks_; }
    std::uint32_t EntryBytes() const { return entryBytes_; }
    // Where the chunks start in the stream: the table's size.
    std::uint64_t TableBytes() const { return (chunks_ == 0 ? 0 : chunks_ - 1) * entryBytes_; }
    std::uint64_t ChunkOffset(std::uint64_t chunk) const { return chunk * chunkSize_; }
    std::uint32_t ChunkLength(std::uint64_t chunk) const;
    // Where table entry j lies in the stream: it holds where chunk j ends (and chunk j + 1
    // starts), counted from the table's end. The last chunk has none: it ends with the stream.
    std::uint64_t EntryOffset(std::uint64_t j) const { return j * entryBytes_; }

    // The stream bytes [begin, end) of chunk, from table entries chunk - 1 (entryBefore)
    // and chunk (entryOwn), each ignored where the chunk has none, and the stream's size.
    // An error when they run backwards, past the stream, or give more bytes than the chunk holds.
    Result<std::pair<std::uint64_t, std::uint64_t>> StoredRange(std::uint64_t chunk, std::uint64_t entryBefore,
                                                                std::uint64_t entryOwn,
                                                                std::uint64_t streamSize) const;

private:
    std::uint64_t size_;
    std::uint32_t chunkSize_;
    std::uint64_t chunks_;
    std::uint32_t entryBytes_;
};

// Undoes one chunk: stored.size() == out.size() is a chunk stored as it is.
ChunkDecodeResult DecompressWofChunk(WofAlgorithm algorithm, ByteView stored, MutableByteView out);

}  // namespace brevinor
