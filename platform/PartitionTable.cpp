#include "platform/PartitionTable.h"

#include <algorithm>
#include <cstdio>

#include "common/NtfsSignature.h"
#include "platform/ReaderProbe.h"

namespace brevinor {
namespace {

constexpr unsigned kSectorSizes[] = {512, 4096};
// libblkid gives partition starts and sizes in 512-byte units whatever the sector size.
constexpr std::uint64_t kBlkidUnit = 512;
constexpr std::uint64_t kFloppyBytes = 1440 * 1024;

std::string LookupValue(blkid_probe probe, const char* name) {
    const char* value = nullptr;
    std::size_t length = 0;
    if (blkid_probe_lookup_value(probe, name, &value, &length) != 0 || value == nullptr) return {};
    return value;
}

FileSystemId ProbeRange(ReaderProbe& probe, std::uint64_t offset, std::uint64_t size) {
    FileSystemId id;
    if (!probe.SetRange(offset, size, kSectorSizes[0])) return id;
    blkid_probe p = probe.Get();
    blkid_probe_enable_partitions(p, 0);
    blkid_probe_enable_superblocks(p, 1);
    blkid_probe_set_superblocks_flags(p, BLKID_SUBLKS_TYPE | BLKID_SUBLKS_LABEL);
    if (blkid_do_safeprobe(p) == 0) {
        id.type = LookupValue(p, "TYPE");
        id.label = LookupValue(p, "LABEL");
    }
    return id;
}

std::optional<Partition> ReadEntry(blkid_partition entry, std::uint64_t diskSize) {
    const blkid_loff_t start = blkid_partition_get_start(entry);
    const blkid_loff_t length = blkid_partition_get_size(entry);
    const int number = blkid_partition_get_partno(entry);
    Partition p;
    if (start < 0 || length < 0 || number <= 0 ||
        __builtin_mul_overflow(static_cast<std::uint64_t>(start), kBlkidUnit, &p.offset) ||
        __builtin_mul_overflow(static_cast<std::uint64_t>(length), kBlkidUnit, &p.size)) {
        return std::nullopt;
    }
    p.number = static_cast<unsigned>(number);
    p.extended = blkid_partition_is_extended(entry) != 0;
    if (const char* guid = blkid_partition_get_type_string(entry); guid != nullptr && *guid != '\0') {
        p.type = guid;
    } else {
        char code[8];
        std::snprintf(code, sizeof code, "0x%02x", static_cast<unsigned>(blkid_partition_get_type(entry)) & 0xFFu);
        p.type = code;
    }
    if (const char* name = blkid_partition_get_name(entry); name != nullptr) p.name = name;
    std::uint64_t end = 0;
    p.pastEnd = __builtin_add_overflow(p.offset, p.size, &end) || end > diskSize;
    return p;
}

// An NTFS boot sector: its OEM name and the end marker. libblkid recognises NTFS only
// while the volume is sound enough for its NTFS prober (which reads the MFT), and tells
// an NTFS boot sector from an MBR only then; a volume with a damaged MFT, the very kind
// this program is for, must still count as NTFS, and open as a volume rather than as a
// partition table made of boot code.
bool StartsWithNtfsBootSector(VolumeReader& disk, std::uint64_t offset) {
    TDynamicCharArray sector(512);
    if (ReadVolumeAt(disk, offset, sector) != sector.size()) return false;
    return IsNtfsBootSector(sector) && sector[510] == 0x55 && sector[511] == 0xAA;
}

}  // namespace

PartitionTableResult ReadPartitionTable(VolumeReader& disk) {
    PartitionTableResult result;
    if (StartsWithNtfsBootSector(disk, 0)) return result;
    std::string error;
    std::unique_ptr<ReaderProbe> probe = ReaderProbe::Make(disk, error);
    if (!probe) {
        result.error = error;
        return result;
    }
    const std::uint64_t diskSize = disk.Size();
    for (const unsigned sectorSize : kSectorSizes) {
        if (!probe->SetRange(0, diskSize, sectorSize)) continue;
        blkid_probe p = probe->Get();
        blkid_probe_enable_superblocks(p, 0);
        blkid_probe_enable_partitions(p, 1);
        blkid_probe_set_partitions_flags(p, BLKID_PARTS_ENTRY_DETAILS);
        if (blkid_do_safeprobe(p) != 0) continue;
        blkid_partlist list = blkid_probe_get_partitions(p);
        blkid_parttable root = list != nullptr ? blkid_partlist_get_table(list) : nullptr;
        if (root == nullptr) continue;
        PartitionTable table;
        table.scheme = blkid_parttable_get_type(root);
        table.sectorSize = sectorSize;
        const int count = blkid_partlist_numof_partitions(list);
        for (int i = 0; i < count; ++i) {
            std::optional<Partition> entry = ReadEntry(blkid_partlist_get_partition(list, i), diskSize);
            if (entry) table.partitions.push_back(std::move(*entry));
        }
        // The file systems are probed after the table is read: probing reuses the probe.
        for (Partition& partition : table.partitions) {
            // A partition cut short by the end of the disk is probed over what is there.
            if (partition.extended || partition.offset >= diskSize) continue;
            const std::uint64_t inside = std::min(partition.size, diskSize - partition.offset);
            if (inside > 0) partition.fileSystem = ProbeRange(*probe, partition.offset, inside);
            if (partition.fileSystem.type.empty() && StartsWithNtfsBootSector(disk, partition.offset)) {
                partition.fileSystem.type = kNtfsType;
            }
        }
        result.table = std::move(table);
        return result;
    }
    // libblkid looks for no partition table on a floppy-sized disk; on any other it reads.
    if (probe->BytesServed() == 0 && diskSize > kFloppyBytes) {
        result.error = "libblkid read nothing through the disk's reader";
    }
    return result;
}

FileSystemId ProbeFileSystem(VolumeReader& volume) {
    FileSystemId id;
    std::string error;
    if (std::unique_ptr<ReaderProbe> probe = ReaderProbe::Make(volume, error)) id = ProbeRange(*probe, 0, volume.Size());
    if (id.type.empty() && StartsWithNtfsBootSector(volume, 0)) id.type = kNtfsType;
    return id;
}

const Partition* FindPartition(const PartitionTable& table, unsigned number) {
    for (const Partition& p : table.partitions) {
        if (p.number == number) return &p;
    }
    return nullptr;
}

}  // namespace brevinor
