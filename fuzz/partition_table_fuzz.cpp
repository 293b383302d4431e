// Partition tables and file systems probed through a volume reader: the input is the
// first sectors of a 4 MiB disk that is zeros beyond them. Every partition listed inside
// the disk opens as a window whose reads stay inside it.
#include <algorithm>
#include <cstdint>
#include <memory>

#include "platform/OffsetVolume.h"
#include "platform/PartitionTable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brevinor;
    // Larger than a floppy: libblkid looks for no partition table on smaller disks.
    constexpr std::size_t kDiskBytes = 4u << 20;
    TDynamicCharArray bytes(kDiskBytes, 0);
    std::copy_n(data, std::min(size, kDiskBytes), bytes.begin());
    auto disk = std::make_unique<MemoryVolume>(std::move(bytes));
    const PartitionTableResult result = ReadPartitionTable(*disk);
    if (!result.table) return 0;
    for (const Partition& p : result.table->partitions) {
        if (p.number == 0) __builtin_trap();
        if (p.pastEnd || p.extended) continue;
        if (p.offset + p.size > kDiskBytes) __builtin_trap();  // pastEnd says otherwise
        auto copy = std::make_unique<MemoryVolume>(disk->Bytes());
        std::unique_ptr<OffsetVolume> window = OffsetVolume::Make(std::move(copy), p.offset, p.size);
        if (!window || window->Size() != p.size) __builtin_trap();
        TDynamicCharArray sector(512);
        if (window->ReadAt(p.size, sector) != 0) __builtin_trap();
        ProbeFileSystem(*window);
    }
    return 0;
}
