// The drive list's entries for NTFS partitions of physical disks that have no drive letter,
// from fake disk tables and lettered-volume extents (no system lets a test make physical
// disks; the Win32 side only gathers these two lists).
#include <gtest/gtest.h>

#include "app/DriveEntryText.h"
#include "platform/LetterlessPartitions.h"

namespace brevinor {
namespace {

Partition Part(unsigned number, std::uint64_t offset, const char* fileSystem, bool extended = false) {
    Partition p;
    p.number = number;
    p.offset = offset;
    p.size = 1u << 20;
    p.extended = extended;
    p.fileSystem.type = fileSystem;
    return p;
}

TEST(LetterlessDriveEntries, OnlyNtfsPartitionsNoLetterShows) {
    PhysicalDiskTable system{0, {"gpt", 512, {Part(1, 1 << 20, "vfat"), Part(2, 100 << 20, "ntfs"), Part(3, 900 << 20, "ntfs")}}};
    PhysicalDiskTable other{1, {"dos", 512, {Part(1, 1 << 20, "ntfs"), Part(2, 50 << 20, "", true), Part(5, 51 << 20, "ntfs"),
                                             Part(6, 80 << 20, "ext4")}}};
    // C: is disk 0's partition 2; E: is disk 1's partition 1; a letter at the same offset of
    // another disk does not hide disk 0's partition 3.
    const std::vector<VolumeExtent> lettered = {{0, 100 << 20}, {1, 1 << 20}, {1, 900 << 20}};
    EXPECT_EQ(LetterlessNtfsVolumes({system, other}, lettered),
              (std::vector<std::string>{"\\\\.\\PhysicalDrive0@3", "\\\\.\\PhysicalDrive1@5"}));
    EXPECT_EQ(LetterlessNtfsVolumes({system, other}, {}).size(), 4u);
    EXPECT_TRUE(LetterlessNtfsVolumes({}, lettered).empty());
}

TEST(LetterlessDriveEntries, ShownAsTheSystemNamesTheDisk) {
    app::DriveFacts facts;
    facts.driveText = "\\\\.\\PhysicalDrive1@2";
    facts.opened = true;
    facts.size = 500'000'000'000ULL;
    facts.fileSystem = "ntfs";
    facts.label = "Archive";
    EXPECT_EQ(app::DriveEntryText(facts), "Disk 1 #2 \xC2\xB7 NTFS \xC2\xB7 500 GB \xC2\xB7 Archive");
    EXPECT_EQ(app::DriveShortName("//./physicaldrive12"), "Disk 12");
    // Not a physical disk: the path's last element, as before.
    EXPECT_EQ(app::DriveShortName("\\\\.\\PhysicalDriveX@2"), "\\\\.\\PhysicalDriveX #2");
    EXPECT_EQ(PhysicalDriveNumber("\\\\.\\PhysicalDrive"), -1);
}

}  // namespace
}  // namespace brevinor
