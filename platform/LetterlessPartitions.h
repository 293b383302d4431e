// The NTFS partitions of the machine's physical disks that Windows gives no drive letter
// (a volume it no longer mounts, a disk from another machine), so the drive list can offer
// them after the lettered volumes. Platform-neutral: the Win32 side gathers the disks'
// tables and the lettered volumes' extents, and this decides which partitions are left.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PartitionTable.h"

namespace brevinor {

struct PhysicalDiskTable {
    unsigned number = 0;     // N of \\.\PhysicalDriveN
    PartitionTable table;
};

// Where a lettered volume lies: the disk and the byte offset its first extent starts at.
struct VolumeExtent {
    unsigned disk = 0;
    std::uint64_t offset = 0;
};

// "\\.\PhysicalDrive1" for disk 1.
std::string PhysicalDriveName(unsigned number);

// The disk number of a "\\.\PhysicalDriveN" path (either slash, any case), or -1.
long PhysicalDriveNumber(std::string_view path);

// "\\.\PhysicalDriveN@P" for each NTFS partition that no lettered volume starts at, disk
// by disk in the order given, each disk's partitions in table order.
std::vector<std::string> LetterlessNtfsVolumes(const std::vector<PhysicalDiskTable>& disks,
                                               const std::vector<VolumeExtent>& lettered);

}  // namespace brevinor
