// Partition tables and file system names without libblkid, which Windows builds lack. A
// Windows drive letter is already one volume, so no partition table is read: a whole-disk
// image is read as one volume, and IMAGE@N is refused with this reason. The file system is
// told by the NTFS boot sector's signature; its label is left to IdentifyFileSystem
// (volume/VolumeName.h), which reads it from the volume itself.
#include <array>

#include "common/NtfsSignature.h"
#include "platform/PartitionTable.h"

namespace brevinor {

PartitionTableResult ReadPartitionTable(VolumeReader&) {
    return {std::nullopt, "this Windows build does not read partition tables"};
}

FileSystemId ProbeFileSystem(VolumeReader& volume) {
    std::array<std::uint8_t, 11> head{};
    if (volume.ReadAt(0, MutableByteView(head.data(), head.size())) != head.size()) return {};
    if (!IsNtfsBootSector(head)) return {};
    return {kNtfsType, {}, false};
}

const Partition* FindPartition(const PartitionTable& table, unsigned number) {
    for (const Partition& p : table.partitions) {
        if (p.number == number) return &p;
    }
    return nullptr;
}

}  // namespace brevinor
