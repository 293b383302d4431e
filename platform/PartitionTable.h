// The partition table of a whole disk (MBR with primary, extended and logical partitions,
// or GPT, with 512- or 4096-byte sectors), read with libblkid through the disk's reader
// (on Windows, by platform/PartitionTableReader.h, which reads them alike), and the file
// system each partition holds.
//
// Partitions are numbered as Linux numbers them: 1 to 4 for an MBR's primary entries, 5
// onwards for its logical partitions, 1 onwards for GPT entries. Offsets and sizes are in
// bytes from the start of the disk. A partition that reaches past the end of the disk is
// listed as the table gives it, with pastEnd set.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Volume.h"

namespace brevinor {

// What libblkid recognises at the start of a volume; "ntfs" also for an NTFS boot sector
// that libblkid does not accept (its NTFS prober wants a sound MFT).
struct FileSystemId {
    std::string type;   // "ntfs", "vfat", "ext4", ...; empty when nothing is recognised
    std::string label;  // empty when the file system has none
    // False where no library reads labels (Windows builds): an NTFS volume's name is then
    // read from the volume itself, by IdentifyFileSystem (volume/VolumeName.h).
    bool labelRead = true;
};

// The type libblkid gives NTFS, which the boot sector test gives too.
inline constexpr char kNtfsType[] = "ntfs";

inline bool IsNtfs(const FileSystemId& id) { return id.type == kNtfsType; }

struct Partition {
    unsigned number = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::string type;           // "0x07" for an MBR entry, the type GUID for a GPT entry
    std::string name;           // a GPT entry's name; empty for MBR
    bool extended = false;      // an MBR extended partition: it holds logical partitions
    bool pastEnd = false;       // reaches past the end of the disk
    FileSystemId fileSystem;    // not probed for an extended partition
};

struct PartitionTable {
    std::string scheme;         // "dos" or "gpt"
    unsigned sectorSize = 512;  // the sector size the table was found with
    std::vector<Partition> partitions;
};

struct PartitionTableResult {
    std::optional<PartitionTable> table;  // none when the disk has no partition table
    std::string error;                    // set when the disk could not be probed at all
};

// Looks for a partition table on disk, with 512-byte sectors first, then 4096-byte ones.
// A disk that starts with an NTFS boot sector is a plain volume and has none.
PartitionTableResult ReadPartitionTable(VolumeReader& disk);

// The file system at the start of volume (a whole disk or a partition's window).
FileSystemId ProbeFileSystem(VolumeReader& volume);

// The partition numbered number, or null.
const Partition* FindPartition(const PartitionTable& table, unsigned number);

}  // namespace brevinor
