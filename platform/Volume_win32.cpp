// Volume access over Win32: CreateFileW for reading only, positioned ReadFile. A drive
// letter opens the raw volume \\.\X:, and \\.\PhysicalDriveN a whole disk (its partitions
// then read as on any disk: \\.\PhysicalDrive1@2), sharing reading and writing so that a
// mounted volume can be read; device reads go through the aligning reader, since the
// system takes only sector-aligned reads there. Disk image files open like on any system.
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <limits>
#include <memory>

#include "platform/AligningVolume.h"
#include "platform/DriveText_win32.h"
#include "platform/ImageReaders.h"
#include "platform/WideText_win32.h"

namespace brevinor {
namespace {

// The largest piece one ReadFile is asked for (its count is a DWORD).
constexpr std::size_t kMaxReadPiece = 1u << 30;

class Win32Volume final : public VolumeReader {
public:
    Win32Volume(UniqueHandle handle, std::uint64_t size) : handle_(std::move(handle)), size_(size) {}

    std::size_t ReadAt(std::uint64_t offset, MutableByteView buffer) override {
        return ReadAtWithReason(offset, buffer).bytesRead;
    }

    ReadOutcome ReadAtWithReason(std::uint64_t offset, MutableByteView buffer) override {
        ReadOutcome outcome;
        std::size_t& done = outcome.bytesRead;
        while (done < buffer.size()) {
            const std::uint64_t position = offset + done;
            if (position < offset || position > static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max())) break;
            OVERLAPPED at{};
            at.Offset = static_cast<DWORD>(position & 0xFFFFFFFFu);
            at.OffsetHigh = static_cast<DWORD>(position >> 32);
            const auto piece = static_cast<DWORD>(std::min(buffer.size() - done, kMaxReadPiece));
            DWORD got = 0;
            if (!::ReadFile(handle_.Get(), buffer.data() + done, piece, &got, &at)) {
                const DWORD error = ::GetLastError();
                if (error == ERROR_HANDLE_EOF) break;  // the end of the volume
                outcome.errorCode = static_cast<int>(error);
                outcome.errorText = SystemErrorText(error);
                break;
            }
            if (got == 0) break;
            done += got;
        }
        return outcome;
    }

    std::uint64_t Size() const override { return size_; }

private:
    UniqueHandle handle_;
    std::uint64_t size_;
};

std::uint64_t FileSize(HANDLE handle) {
    LARGE_INTEGER size{};
    return ::GetFileSizeEx(handle, &size) && size.QuadPart > 0 ? static_cast<std::uint64_t>(size.QuadPart) : 0;
}

struct DeviceShape {
    std::uint64_t size = 0;
    std::uint32_t sectorSize = 0;  // 0 when the device does not say
};

// A whole disk (\\.\PhysicalDriveN) and a volume alike answer the extended geometry
// request with their size and sector size; a device that does not is asked the older way.
std::optional<DeviceShape> DriveGeometry(HANDLE handle) {
    // The answer ends with variable-size partition and detection data after the geometry.
    alignas(DISK_GEOMETRY_EX) std::uint8_t buffer[sizeof(DISK_GEOMETRY_EX) + 256] = {};
    DWORD returned = 0;
    if (!::DeviceIoControl(handle, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, buffer, sizeof buffer, &returned,
                           nullptr) ||
        returned < offsetof(DISK_GEOMETRY_EX, Data)) {
        return std::nullopt;
    }
    const auto* geometry = reinterpret_cast<const DISK_GEOMETRY_EX*>(buffer);
    if (geometry->DiskSize.QuadPart <= 0) return std::nullopt;
    return DeviceShape{static_cast<std::uint64_t>(geometry->DiskSize.QuadPart), geometry->Geometry.BytesPerSector};
}

// A raw volume's size; a device that does not answer (or a file standing in for one)
// gives its file size.
std::uint64_t DeviceSize(HANDLE handle) {
    GET_LENGTH_INFORMATION length{};
    DWORD returned = 0;
    if (::DeviceIoControl(handle, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof length, &returned,
                          nullptr) &&
        length.Length.QuadPart > 0) {
        return static_cast<std::uint64_t>(length.Length.QuadPart);
    }
    return FileSize(handle);
}

// The sector size reads must be aligned to; 0 when the device does not say.
std::uint32_t DeviceSectorSize(HANDLE handle) {
    DISK_GEOMETRY geometry{};
    DWORD returned = 0;
    if (::DeviceIoControl(handle, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &geometry, sizeof geometry, &returned,
                          nullptr)) {
        return geometry.BytesPerSector;
    }
    return 0;
}

}  // namespace

OpenDiskResult OpenRawImage(const std::string& path) {
    OpenDiskResult result;
    const std::optional<RawDrive> raw = ParseRawDrive(path);
    const std::wstring name = raw ? raw->device : Win32Path(path);
    UniqueHandle handle(::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.Valid()) {
        const DWORD error = ::GetLastError();
        result.errorCode = static_cast<int>(error);
        result.errorText = SystemErrorText(error);
        return result;
    }
    result.files.push_back(path);
    if (!raw) {
        const std::uint64_t size = FileSize(handle.Get());
        result.disk = std::make_unique<Win32Volume>(std::move(handle), size);
        return result;
    }
    const std::optional<DeviceShape> shape = DriveGeometry(handle.Get());
    const std::uint64_t size = shape ? shape->size : DeviceSize(handle.Get());
    const std::uint32_t sector = shape && shape->sectorSize != 0 ? shape->sectorSize : DeviceSectorSize(handle.Get());
    auto volume = std::make_unique<Win32Volume>(std::move(handle), size);
    // Without the device's word, 4096-byte alignment suits 512- and 4096-byte sectors alike.
    result.disk = std::make_unique<AligningVolume>(std::move(volume), sector != 0 ? sector : 4096);
    return result;
}

}  // namespace brevinor
