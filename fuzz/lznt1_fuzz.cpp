// The LZNT1 decoder on arbitrary bytes. The first two bytes choose the unit's size (up to
// 64 KiB + 1, so units that end inside a chunk are reached too); the rest is the stream.
#include <cstdint>
#include <vector>

#include "volume/Lznt1.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brevinor;
    if (size < 2) return 0;
    const std::size_t unitSize = (static_cast<std::size_t>(data[0]) | (static_cast<std::size_t>(data[1]) << 8)) + 2;
    // Exactly sized buffers, so the sanitizers catch any access outside them.
    const std::vector<std::uint8_t> compressed(data + 2, data + size);
    std::vector<std::uint8_t> out(unitSize, 0xA5);
    const Lznt1Result result = DecompressLznt1(compressed, out);
    if (result.produced > out.size()) __builtin_trap();
    for (std::size_t i = result.produced; i < out.size(); ++i) {
        if (out[i] != 0xA5) __builtin_trap();  // bytes past produced are left as they were
    }
    return 0;
}
