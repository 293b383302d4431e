// How a drive text names a raw Windows volume: "C:", "C:\" or "\\.\C:" all name drive C,
// opened as the device \\.\C:. Any other text is a path (a disk image file).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brevinor {

struct RawDrive {
    std::wstring device;  // L"\\\\.\\C:", or the \\.\ path as given
    std::wstring root;    // L"C:\\" for a drive letter; empty for another device path
};

// The raw volume driveText names, or nothing when it names a file.
std::optional<RawDrive> ParseRawDrive(std::string_view driveText);

}  // namespace brevinor
