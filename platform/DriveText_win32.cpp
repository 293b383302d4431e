#include "platform/DriveText_win32.h"

#include "platform/WideText_win32.h"

namespace brevinor {
namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::optional<RawDrive> FromLetter(char letter) {
    RawDrive drive;
    // A lowercase letter is uppercased: "c:" gives \\.\C: and C:\.
    const wchar_t upper = static_cast<wchar_t>(letter >= 'a' ? letter - 'a' + 'A' : letter);
    drive.device = std::wstring(L"\\\\.\\") + upper + L":";
    drive.root = std::wstring(1, upper) + L":\\";
    return drive;
}

}  // namespace

std::optional<RawDrive> ParseRawDrive(std::string_view text) {
    // "C:", "C:\" and "C:/"
    if ((text.size() == 2 || (text.size() == 3 && (text[2] == '\\' || text[2] == '/'))) && IsLetter(text[0]) &&
        text[1] == ':') {
        return FromLetter(text[0]);
    }
    // "\\.\C:" (also with forward slashes), or another device such as \\.\PhysicalDrive0
    if (text.size() >= 4 && (text[0] == '\\' || text[0] == '/') && (text[1] == '\\' || text[1] == '/') &&
        text[2] == '.' && (text[3] == '\\' || text[3] == '/')) {
        const std::string_view rest = text.substr(4);
        if ((rest.size() == 2 || (rest.size() == 3 && (rest[2] == '\\' || rest[2] == '/'))) && IsLetter(rest[0]) &&
            rest[1] == ':') {
            return FromLetter(rest[0]);
        }
        RawDrive drive;
        // The rest is kept as given: "//./PhysicalDrive0" gives \\.\PhysicalDrive0 with an empty
        // root.
        drive.device = L"\\\\.\\" + Widen(rest);
        return drive;
    }
    return std::nullopt;
}

}  // namespace brevinor
