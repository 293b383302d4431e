// The volume name NTFS keeps on the volume itself: the $VOLUME_NAME attribute of the
// $Volume file (MFT record 3). The label the system reports for a mounted NTFS volume,
// read here for a disk image or a drive where no library or system call gives one.
#pragma once

#include <string>
#include <string_view>

#include "platform/PartitionTable.h"
#include "platform/Volume.h"

namespace brevinor {

// The volume name in UTF-8; an empty text when the volume has none or it cannot be read
// (not NTFS, a damaged boot sector or record 3).
std::string ReadNtfsVolumeName(VolumeReader& volume);

// The file system at the start of volume as ProbeFileSystem tells it, with an NTFS
// volume's name read from the volume itself where the platform reads no labels.
FileSystemId IdentifyFileSystem(VolumeReader& volume);

// The names of the NTFS partitions of disk whose labels the platform did not read
// (FileSystemId::labelRead), read from each partition itself.
void ReadPartitionLabels(VolumeReader& disk, PartitionTable& table);

// The label of the volume driveText names, or an empty text when it cannot be read.
std::string GetVolumeLabel(std::string_view driveText);

}  // namespace brevinor
