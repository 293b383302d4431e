// The library-free partition table reader: the input is the first sectors of a 4 MiB disk
// that is zeros beyond them. It ends (no chain is followed for ever), and every partition
// it lists has a number and says truly whether it reaches past the disk's end.
#include <algorithm>
#include <cstdint>

#include "platform/PartitionTableReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brevinor;
    constexpr std::size_t kDiskBytes = 4u << 20;
    TDynamicCharArray bytes(kDiskBytes, 0);
    std::copy_n(data, std::min(size, kDiskBytes), bytes.begin());
    MemoryVolume disk(std::move(bytes));
    const Result<std::optional<PartitionTable>> result = ReadPartitionEntries(disk);
    if (!result) {
        if (result.error().Message().empty()) __builtin_trap();
        return 0;
    }
    if (!*result) return 0;
    for (const Partition& p : (*result)->partitions) {
        if (p.number == 0) __builtin_trap();
        const bool inside = p.offset <= kDiskBytes && p.size <= kDiskBytes - p.offset;
        if (inside == p.pastEnd) __builtin_trap();
    }
    return 0;
}
