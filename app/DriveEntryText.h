// The short texts the drive list shows, so that volumes can be told apart at a glance:
// "sdb1 · NTFS · 500 GB · DATA", "disk.E01 #2 · NTFS · 60 GB", "Disk 1 #2 · NTFS · 500 GB".
//
// The name part is the last element of the device or image path, with " #N" for
// partition N of a disk (PATH@N). Then the file system libblkid recognises (upper case),
// the size in decimal units as disk makers count, and the volume label when there is
// one. A volume that cannot be opened shows the system's reason instead.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brevinor::app {

// What the drive list knows about one volume.
struct DriveFacts {
    std::string driveText;   // the device or image path as it is opened (PATH@N for a partition)
    bool opened = false;
    std::string openError;   // the system's reason when it could not be opened
    std::uint64_t size = 0;  // bytes; 0 when unknown
    std::string fileSystem;  // "ntfs", "vfat", ...; empty when none is recognised
    std::string label;       // empty when the volume has none
};

// Opens driveText read-only and probes it (the size, the file system and its label).
DriveFacts ReadDriveFacts(const std::string& driveText);

// "sdb1", "disk.E01 #2": the last element of the path, and the partition number; a
// Windows physical disk is "Disk 1" ("Disk 1 #2" for \\.\PhysicalDrive1@2).
std::string DriveShortName(std::string_view driveText);

// "500 GB", "60 GB", "8.4 MB", "512 B": three significant digits at most, decimal units.
std::string ShortSizeText(std::uint64_t bytes);

// The entry's text: the parts above joined by " · ", those that are unknown left out.
std::string DriveEntryText(const DriveFacts& facts);

}  // namespace brevinor::app
