// The fixed-drive list over Win32: the drive letters GetLogicalDrives names whose type is
// DRIVE_FIXED, as "C:", "D:", ... (the drive box opens them as \\.\C:); then each NTFS
// partition of a physical disk that no drive letter shows, as "\\.\PhysicalDriveN@P".
// Reading a physical disk takes an administrator: without one, or where the system has
// none (Wine), only the lettered volumes are listed. The parameters of the Linux list
// have no meaning here.
#include <windows.h>
#include <winioctl.h>

#include <array>

#include "platform/DiskImage.h"
#include "platform/FixedDrives.h"
#include "platform/LetterlessPartitions.h"
#include "platform/WideText_win32.h"

namespace brevinor {
namespace {

// Disk numbers looked at; Windows numbers disks from 0 and reuses freed numbers.
constexpr unsigned kMaxDisks = 64;

// Where every lettered volume (of any type: a removable disk's letter counts) lies.
std::vector<VolumeExtent> LetteredExtents(DWORD letters) {
    std::vector<VolumeExtent> extents;
    for (int i = 0; i < 26; ++i) {
        if ((letters & (DWORD{1} << i)) == 0) continue;
        const wchar_t device[] = {L'\\', L'\\', L'.', L'\\', static_cast<wchar_t>(L'A' + i), L':', L'\0'};
        // No access asked: the extents need none, and the volume need not be readable.
        UniqueHandle volume(::CreateFileW(device, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                          nullptr));
        if (!volume.Valid()) continue;
        // Room for a volume spread over several disks (a spanned or striped volume).
        alignas(VOLUME_DISK_EXTENTS) std::array<std::uint8_t, sizeof(VOLUME_DISK_EXTENTS) + 31 * sizeof(DISK_EXTENT)> buffer{};
        DWORD returned = 0;
        if (!::DeviceIoControl(volume.Get(), IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, buffer.data(),
                               static_cast<DWORD>(buffer.size()), &returned, nullptr)) {
            continue;
        }
        const auto* found = reinterpret_cast<const VOLUME_DISK_EXTENTS*>(buffer.data());
        for (DWORD e = 0; e < found->NumberOfDiskExtents && e < 32; ++e) {
            const DISK_EXTENT& extent = found->Extents[e];
            extents.push_back({static_cast<unsigned>(extent.DiskNumber), static_cast<std::uint64_t>(extent.StartingOffset.QuadPart)});
        }
    }
    return extents;
}

std::vector<PhysicalDiskTable> PhysicalDiskTables() {
    std::vector<PhysicalDiskTable> disks;
    for (unsigned n = 0; n < kMaxDisks; ++n) {
        OpenDiskResult disk = OpenDisk(PhysicalDriveName(n));
        if (!disk.disk) continue;
        PartitionTableResult read = ReadPartitionTable(*disk.disk);
        if (read.table) disks.push_back({n, std::move(*read.table)});
    }
    return disks;
}

}  // namespace

std::vector<std::string> ListFixedDrives(const std::string&, const std::string&) {
    std::vector<std::string> drives;
    const DWORD letters = ::GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        if ((letters & (DWORD{1} << i)) == 0) continue;
        const wchar_t root[] = {static_cast<wchar_t>(L'A' + i), L':', L'\\', L'\0'};
        if (::GetDriveTypeW(root) != DRIVE_FIXED) continue;
        drives.push_back(std::string{static_cast<char>('A' + i), ':'});
    }
    for (std::string& volume : LetterlessNtfsVolumes(PhysicalDiskTables(), LetteredExtents(letters))) {
        drives.push_back(std::move(volume));
    }
    return drives;
}

}  // namespace brevinor
