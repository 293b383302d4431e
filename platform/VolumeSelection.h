// Naming one volume on a disk: "PATH" for a device or image file (a container included),
// "PATH@N" for its partition N, and either followed by "@vssM" for the volume's shadow
// copy M ("disk.qcow2@2@vss1": snapshot 1 of partition 2). A file that exists under the
// whole text is that file, even when its name ends in "@N" or "@vssM".
//
// A drive text is parsed once (ParseVolumeName) and opened once per operation
// (OpenVolumeSource): the source keeps the volume's reader and what was found on the way
// to it (the container's format and files, the partition table), so that the label, the
// drive's facts and the choice of a partition come from that one open. PATH@N is a window
// onto partition N that no read leaves; a plain PATH is the whole disk, except that a
// disk whose partition table holds exactly one NTFS partition opens as that partition.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DiskImage.h"
#include "platform/PartitionTable.h"
#include "platform/UnreadMap.h"

namespace brevinor {

struct VolumeName {
    std::string path;
    std::optional<unsigned> partition;
    std::optional<unsigned> snapshot;  // a shadow copy of the volume (platform/VshadowVolume.h)
};

VolumeName ParseVolumeName(std::string_view driveText);

// "PATH@N".
std::string PartitionVolumeName(const std::string& path, unsigned number);

// "VOLUME@vssN": snapshot N of the volume so named.
std::string SnapshotVolumeName(const std::string& volume, unsigned number);

// The partitions of table that hold NTFS, in table order.
std::vector<Partition> NtfsPartitions(const PartitionTable& table);

// A disk that did not open, in one line that names what failed first: a container's reason
// names its file already ("disk.E01: E01 image: ..."), the system's words for a plain file
// or device do not ("/images/disk.img: No such file or directory").
std::string DiskOpenFailureLine(const std::string& path, const OpenDiskResult& failed);

// A named volume, opened once.
struct VolumeSource {
    std::string driveText;                  // as it was named
    VolumeName name;
    OpenVolumeResult open;                  // the volume's reader, or why it did not open
    ImageFormat format = ImageFormat::Raw;  // the disk's container, as found
    std::vector<std::string> files;         // every file the disk's bytes are read from (as VolumeFiles)
    std::optional<PartitionTable> table;    // the disk's partition table, when it has one
    // The disk's only NTFS partition, opened for a name that gave no partition.
    std::optional<unsigned> chosenPartition;
    std::shared_ptr<const UnreadMap> map;   // the disk's ddrescue map, when it is read through one
    // When the name gives a snapshot: the time it was taken (raw NTFS time stamp).
    std::uint64_t snapshotTime = 0;
};

// Opens the volume name names (driveText is how it was named) read-only. A failure leaves
// source.open.volume null, with the system's (or the container's) code and reason, and
// one line naming what failed for a command-line tool. With a map (a ddrescue map file
// of the disk, platform/MapFile.h), the disk is read through it, under any partition: a
// map that does not describe the whole disk is such a failure. A name with a snapshot opens
// that shadow copy of the volume; a volume without it is such a failure too.
VolumeSource OpenVolumeSource(std::string driveText, VolumeName name, std::shared_ptr<const UnreadMap> map = nullptr);
VolumeSource OpenVolumeSource(std::string_view driveText);

// The volume source opened, named without its snapshot: "PATH", or "PATH@N" for a
// partition, also the one chosen for a disk named alone.
std::string OpenedVolumeName(const VolumeSource& source);

// The files the named volume's bytes are read from (every segment of a split or EWF image,
// a VMDK's extents); just the path when the image cannot be opened.
std::vector<std::string> VolumeFiles(std::string_view driveText);

// The names of the volumes of a disk or image a user named, for a list to choose from: one
// "PATH@N" for each NTFS partition, or PATH itself when it has none (or cannot be read).
std::vector<std::string> NtfsVolumeNames(const std::string& path);

}  // namespace brevinor
