// Naming one volume on a disk: "PATH" for a device or image file (a container included),
// "PATH@N" for its partition N. A file that exists under the whole text is that file,
// even when its name ends in "@N".
//
// OpenVolume (Volume.h) opens what a name names: PATH@N is a window onto partition N that
// no read leaves; a plain PATH is the whole disk, except that a disk whose partition table
// holds exactly one NTFS partition opens as that partition.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DiskImage.h"
#include "platform/PartitionTable.h"

namespace brevinor {

struct VolumeName {
    std::string path;
    std::optional<unsigned> partition;
};

VolumeName ParseVolumeName(std::string_view driveText);

// "PATH@N".
std::string PartitionVolumeName(const std::string& path, unsigned number);

// The partitions of table that hold NTFS, in table order.
std::vector<Partition> NtfsPartitions(const PartitionTable& table);

// The files the named volume's bytes are read from (every segment of a split or EWF image,
// a VMDK's extents); just the path when the image cannot be opened.
std::vector<std::string> VolumeFiles(std::string_view driveText);

// The names of the volumes of a disk or image a user named, for a list to choose from: one
// "PATH@N" for each NTFS partition, or PATH itself when it has none (or cannot be read).
std::vector<std::string> NtfsVolumeNames(const std::string& path);

}  // namespace brevinor
