// The XPRESS (Huffman) decoder on arbitrary bytes. The first two bytes choose the chunk's
// uncompressed size (1 to 65536); the rest is the compressed chunk.
#include <cstdint>
#include <vector>

#include "volume/XpressHuffman.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brevinor;
    if (size < 2) return 0;
    const std::size_t chunkSize = (static_cast<std::size_t>(data[0]) | (static_cast<std::size_t>(data[1]) << 8)) + 1;
    // Exactly sized buffers, so the sanitizers catch any access outside them.
    const std::vector<std::uint8_t> compressed(data + 2, data + size);
    std::vector<std::uint8_t> out(chunkSize);
    const ChunkDecodeResult result = DecompressXpressHuffman(compressed, out);
    if (result.produced > out.size()) __builtin_trap();
    if (result.ok() && result.produced != out.size()) __builtin_trap();
    return 0;
}
