// Whether an output would land on the scanned volume, over Win32.
//
// A drive (C:, \\.\C:) and an output folder are compared by the volume that holds the
// folder (GetVolumePathNameW on the nearest folder that exists), through the volumes'
// GUID names where the system has them, so one volume mounted under two names is seen;
// a whole disk (\\.\PhysicalDriveN) by the disks the output's volume lies on. An image
// file is compared with the output by file identity (volume serial and file index).
#include <windows.h>
#include <winioctl.h>

#include <cwctype>
#include <optional>
#include <vector>

#include "platform/DriveText_win32.h"
#include "platform/OutputFile.h"
#include "platform/WideText_win32.h"

namespace brevinor {
namespace {

std::wstring Upper(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
    return text;
}

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The mount point ("C:\", "D:\mnt\") of the volume holding path or its nearest existing
// folder.
std::optional<std::wstring> MountPointOf(const std::string& path) {
    std::wstring full = Win32Path(path);
    while (!Exists(full)) {
        const std::size_t slash = full.find_last_of(L"\\/");
        if (slash == std::wstring::npos || slash + 1 >= full.size() || full.size() <= 3) break;
        full.resize(slash == 2 && full[1] == L':' ? 3 : slash);
    }
    wchar_t mount[MAX_PATH + 1] = {};
    if (::GetVolumePathNameW(full.c_str(), mount, MAX_PATH + 1)) return std::wstring(mount);
    // A drive whose root cannot be looked at (one that is not mounted as a folder): the
    // drive letter itself.
    if (full.size() >= 2 && full[1] == L':') return full.substr(0, 2) + L"\\";
    if (full.rfind(L"\\\\?\\", 0) == 0 && full.size() >= 6 && full[5] == L':') return full.substr(4, 2) + L"\\";
    return std::nullopt;
}

// The volume's GUID name (\\?\Volume{...}\) for a mount point, or the mount point itself
// when the system has none for it.
std::wstring VolumeIdentity(const std::wstring& mountPoint) {
    std::wstring withSlash = mountPoint;
    if (!withSlash.empty() && withSlash.back() != L'\\') withSlash += L'\\';
    wchar_t name[MAX_PATH + 1] = {};
    if (::GetVolumeNameForVolumeMountPointW(withSlash.c_str(), name, MAX_PATH + 1)) return Upper(name);
    return Upper(withSlash);
}

// The disk numbers the volume mounted at mountPoint lies on.
std::vector<DWORD> DisksOf(const std::wstring& mountPoint) {
    std::wstring volume = VolumeIdentity(mountPoint);
    if (!volume.empty() && volume.back() == L'\\') volume.pop_back();  // the volume, not its root folder
    UniqueHandle handle(::CreateFileW(volume.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      0, nullptr));
    std::vector<DWORD> disks;
    if (!handle.Valid()) return disks;
    std::vector<unsigned char> buffer(sizeof(VOLUME_DISK_EXTENTS) + 31 * sizeof(DISK_EXTENT));
    DWORD returned = 0;
    if (!::DeviceIoControl(handle.Get(), IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, buffer.data(),
                           static_cast<DWORD>(buffer.size()), &returned, nullptr)) {
        return disks;
    }
    const auto* extents = reinterpret_cast<const VOLUME_DISK_EXTENTS*>(buffer.data());
    for (DWORD i = 0; i < extents->NumberOfDiskExtents && i < 32; ++i) disks.push_back(extents->Extents[i].DiskNumber);
    return disks;
}

// The N of \\.\PhysicalDriveN.
std::optional<DWORD> PhysicalDriveNumber(const std::wstring& device) {
    const std::wstring prefix = L"\\\\.\\PHYSICALDRIVE";
    const std::wstring upper = Upper(device);
    if (upper.rfind(prefix, 0) != 0 || upper.size() == prefix.size()) return std::nullopt;
    DWORD number = 0;
    for (std::size_t i = prefix.size(); i < upper.size(); ++i) {
        if (upper[i] < L'0' || upper[i] > L'9' || number > 100000) return std::nullopt;
        number = number * 10 + static_cast<DWORD>(upper[i] - L'0');
    }
    return number;
}

struct FileIdentity {
    DWORD volumeSerial = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

std::optional<FileIdentity> IdentityOf(const std::wstring& path) {
    UniqueHandle handle(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!handle.Valid() || !::GetFileInformationByHandle(handle.Get(), &info)) return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

}  // namespace

bool OutputIsOnVolume(const std::string& outputPath, const std::string& volumePath) {
    const std::optional<RawDrive> drive = ParseRawDrive(volumePath);
    if (!drive) {
        // An image file: the output is the image itself (under any of its names).
        const std::optional<FileIdentity> image = IdentityOf(Win32Path(volumePath));
        const std::optional<FileIdentity> output = IdentityOf(Win32Path(outputPath));
        return image && output && *image == *output;
    }
    // The output names the device itself.
    if (const std::optional<RawDrive> outputDrive = ParseRawDrive(outputPath)) {
        return Upper(outputDrive->device) == Upper(drive->device);
    }
    const std::optional<std::wstring> mount = MountPointOf(outputPath);
    if (!mount) return false;
    if (!drive->root.empty()) return VolumeIdentity(*mount) == VolumeIdentity(drive->root);
    if (const std::optional<DWORD> disk = PhysicalDriveNumber(drive->device)) {
        for (const DWORD d : DisksOf(*mount)) {
            if (d == *disk) return true;
        }
    }
    return false;
}

bool OutputIsOnVolume(const std::string& outputPath, const std::vector<std::string>& volumeFiles) {
    // Each file here is a drive or an image file: none is opened to be compared.
    for (const std::string& file : volumeFiles) {
        if (OutputIsOnVolume(outputPath, file)) return true;
    }
    return false;
}

}  // namespace brevinor
