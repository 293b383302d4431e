// Partition tables and file system names without libblkid, which Windows builds lack. A
// Windows drive letter is already one volume, so no partition table is read: a whole-disk
// image is read as one volume, and IMAGE@N is refused with this reason. The file system is
// told by the NTFS boot sector's signature, its label from the volume itself.
#include <array>

#include "platform/PartitionTable.h"
#include "volume/VolumeName.h"

namespace brevinor {

PartitionTableResult ReadPartitionTable(VolumeReader&) {
    return {std::nullopt, "this Windows build does not read partition tables"};
}

FileSystemId ProbeFileSystem(VolumeReader& volume) {
    // "NTFS    " at byte 3 of the boot sector.
    std::array<std::uint8_t, 11> head{};
    if (volume.ReadAt(0, MutableByteView(head.data(), head.size())) != head.size()) return {};
    static constexpr char kOemId[] = "NTFS    ";
    for (std::size_t i = 0; i < 8; ++i) {
        if (head[3 + i] != static_cast<std::uint8_t>(kOemId[i])) return {};
    }
    return {"ntfs", ReadNtfsVolumeName(volume)};
}

const Partition* FindPartition(const PartitionTable& table, unsigned number) {
    for (const Partition& p : table.partitions) {
        if (p.number == number) return &p;
    }
    return nullptr;
}

}  // namespace brevinor
