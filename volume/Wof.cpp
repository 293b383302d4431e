/*
 * Parses a WOF reparse point into an algorithm and chunk size, lays out the chunk table at the
 * head of the WofCompressedData stream, and undoes one chunk. ReadWofReparsePoint gives the chunk
 * size that WofChunkTable needs, and WofChunkTable fixes the chunk count and the table's entry
 * width from the file's size. The caller reads the two table entries around a chunk and passes
 * them to StoredRange, which returns the chunk's absolute byte range in the stream.
 * DecompressWofChunk then turns those bytes into ChunkLength(chunk) output bytes.
 */
#include "volume/Wof.h"

#include <cstring>
#include <string>

#include "volume/Lzx.h"

namespace brevinor {
namespace {

// The 8-byte header plus 16 bytes of WOF data puts version at 8, provider at 12, file provider
// version at 16 and algorithm at 20, 24 bytes in all.
constexpr std::size_t kReparseHeaderBytes = 8;  // tag, data length, reserved
constexpr std::uint32_t kWofVersion = 1;
constexpr std::uint32_t kFileProvider = 2;
constexpr std::uint32_t kWimProvider = 1;
constexpr std::uint32_t kFileProviderVersion = 1;

}  // namespace

std::string_view WofAlgorithmName(WofAlgorithm algorithm) {
    switch (algorithm) {
        case WofAlgorithm::Xpress4K: return "XPRESS 4 KiB";
        case WofAlgorithm::Lzx: return "LZX 32 KiB";
        case WofAlgorithm::Xpress8K: return "XPRESS 8 KiB";
        case WofAlgorithm::Xpress16K: return "XPRESS 16 KiB";
    }
    return "?";
}

bool IsWofReparsePoint(ByteView reparseValue) { return ReadU32(reparseValue, 0) == kWofReparseTag; }

Result<WofCompression> ReadWofReparsePoint(ByteView value) {
    if (!IsWofReparsePoint(value)) return Error::Plain("not a WOF reparse point");
    if (value.size() < kReparseHeaderBytes + 16) {
        return Error::Plain("WOF reparse point of " + std::to_string(value.size()) + " bytes, expected 24");
    }
    const std::uint32_t version = ReadU32(value, 8);
    const std::uint32_t provider = ReadU32(value, 12);
    if (version != kWofVersion) return Error::Plain("WOF reparse point version " + std::to_string(version));
    // The WIM provider is tested before the general provider check so that it gets its own
    // message.
    if (provider == kWimProvider) return Error::Plain("WOF file backed by a WIM image: its bytes are not on this volume");
    if (provider != kFileProvider) return Error::Plain("WOF provider " + std::to_string(provider));
    const std::uint32_t fileVersion = ReadU32(value, 16);
    const std::uint32_t algorithm = ReadU32(value, 20);
    if (fileVersion != kFileProviderVersion) return Error::Plain("WOF file provider version " + std::to_string(fileVersion));
    // The stored number is also the enum's value; for example, 1 gives LZX with 32768-byte chunks.
    switch (algorithm) {
        case 0: return WofCompression{WofAlgorithm::Xpress4K, 4096};
        case 1: return WofCompression{WofAlgorithm::Lzx, 32768};
        case 2: return WofCompression{WofAlgorithm::Xpress8K, 8192};
        case 3: return WofCompression{WofAlgorithm::Xpress16K, 16384};
        default: return Error::Plain("WOF compression algorithm " + std::to_string(algorithm));
    }
}

// Takes the ceiling of size over chunkSize, so chunkSize must be nonzero, as every result of
// ReadWofReparsePoint is: 10000 bytes in 4096-byte chunks give 2 + 1 = 3 chunks, and size 0 gives
// none.
WofChunkTable::WofChunkTable(std::uint64_t size, std::uint32_t chunkSize)
    : size_(size),
      chunkSize_(chunkSize),
      chunks_(size / chunkSize + (size % chunkSize != 0 ? 1 : 0)),
      entryBytes_(size > 0xFFFFFFFFull ? 8 : 4) {}

// Only the last chunk is short: in the 10000-byte case chunk 2 starts at 8192 and holds 1808
// bytes, and a chunk at or past the end holds 0.
std::uint32_t WofChunkTable::ChunkLength(std::uint64_t chunk) const {
    const std::uint64_t offset = ChunkOffset(chunk);
    return offset >= size_ ? 0 : static_cast<std::uint32_t>(std::min<std::uint64_t>(chunkSize_, size_ - offset));
}

Result<std::pair<std::uint64_t, std::uint64_t>> WofChunkTable::StoredRange(std::uint64_t chunk,
                                                                           std::uint64_t entryBefore,
                                                                           std::uint64_t entryOwn,
                                                                           std::uint64_t streamSize) const {
    const std::uint64_t table = TableBytes();
    if (streamSize < table) {
        return Error::Plain("the stream of " + std::to_string(streamSize) + " bytes is shorter than its chunk table (" +
                            std::to_string(table) + " bytes)");
    }
    // Entries count from the table's end; for example, 3 chunks of 4-byte entries make an 8-byte
    // table, and a 3000-byte stream leaves 2992 bytes of chunk data.
    const std::uint64_t data = streamSize - table;
    const std::uint64_t begin = chunk == 0 ? 0 : entryBefore;
    // With a single chunk, both ends come from the stream itself and neither entry is used.
    const std::uint64_t end = chunk + 1 == chunks_ ? data : entryOwn;
    if (begin > end || end > data) {
        return Error::Plain("the chunk table puts it at bytes " + std::to_string(begin) + "-" + std::to_string(end) +
                            " of a " + std::to_string(data) + "-byte stream");
    }
    // A stored chunk never exceeds its uncompressed length, because an equal length already means
    // it is stored as it is.
    if (end - begin > ChunkLength(chunk)) {
        return Error::Plain("stored in " + std::to_string(end - begin) + " bytes, more than its " +
                            std::to_string(ChunkLength(chunk)));
    }
    return std::pair{table + begin, table + end};
}

ChunkDecodeResult DecompressWofChunk(WofAlgorithm algorithm, ByteView stored, MutableByteView out) {
    // out must be exactly the chunk's ChunkLength, so an equal stored size is taken as raw bytes.
    if (stored.size() == out.size()) {
        if (!out.empty()) std::memcpy(out.data(), stored.data(), out.size());
        return {out.size(), {}};
    }
    // All three XPRESS algorithms share one decoder and differ only in chunk size.
    return algorithm == WofAlgorithm::Lzx ? DecompressLzx(stored, out) : DecompressXpressHuffman(stored, out);
}

}  // namespace brevinor
