// Partition tables and file system names without libblkid, which Windows builds lack. The
// table is read by the library-free reader (platform/PartitionTableReader.h), which lists
// partitions as libblkid does; a damaged table is the error the reader gives. The file
// system is told by the NTFS boot sector's signature; the label is left to
// IdentifyFileSystem and ReadPartitionLabels (volume/VolumeName.h), which read it from the
// volume itself.
#include <array>

#include "common/NtfsSignature.h"
#include "platform/PartitionTable.h"
#include "platform/PartitionTableReader.h"

namespace brevinor {
namespace {

FileSystemId ProbeAt(VolumeReader& disk, std::uint64_t offset) {
    std::array<std::uint8_t, 11> head{};
    if (disk.ReadAt(offset, MutableByteView(head.data(), head.size())) != head.size()) return {};
    if (!IsNtfsBootSector(head)) return {};
    return {kNtfsType, {}, false};
}

}  // namespace

PartitionTableResult ReadPartitionTable(VolumeReader& disk) {
    Result<std::optional<PartitionTable>> read = ReadPartitionEntries(disk);
    if (!read) return {std::nullopt, read.error().Message()};
    if (*read) {
        for (Partition& partition : (*read)->partitions) {
            if (!partition.extended && partition.offset < disk.Size()) partition.fileSystem = ProbeAt(disk, partition.offset);
        }
    }
    return {std::move(*read), {}};
}

FileSystemId ProbeFileSystem(VolumeReader& volume) { return ProbeAt(volume, 0); }

const Partition* FindPartition(const PartitionTable& table, unsigned number) {
    for (const Partition& p : table.partitions) {
        if (p.number == number) return &p;
    }
    return nullptr;
}

}  // namespace brevinor
