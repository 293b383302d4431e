// The fixed-drive list over Win32: the drive letters GetLogicalDrives names whose type is
// DRIVE_FIXED, as "C:", "D:", ... (the drive box opens them as \\.\C:). The parameters
// of the Linux list have no meaning here.
#include <windows.h>

#include "platform/FixedDrives.h"

namespace brevinor {

std::vector<std::string> ListFixedDrives(const std::string&, const std::string&) {
    std::vector<std::string> drives;
    const DWORD letters = ::GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        if ((letters & (DWORD{1} << i)) == 0) continue;
        const wchar_t root[] = {static_cast<wchar_t>(L'A' + i), L':', L'\\', L'\0'};
        if (::GetDriveTypeW(root) != DRIVE_FIXED) continue;
        drives.push_back(std::string{static_cast<char>('A' + i), ':'});
    }
    return drives;
}

}  // namespace brevinor
