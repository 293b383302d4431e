/*
 * Maps Win32 error codes from a failed open to the same kinds as the POSIX side, and reads the
 * process token's elevation flag.
 */
#include "platform/OpenFailure.h"

#include <windows.h>

namespace brevinor {

OpenFailureKind ClassifyOpenFailure(int errorCode) {
    // The int is cast back to DWORD so it compares against the unsigned Win32 constants.
    switch (static_cast<DWORD>(errorCode)) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH: return OpenFailureKind::NotFound;
        case ERROR_ACCESS_DENIED:
        case ERROR_PRIVILEGE_NOT_HELD: return OpenFailureKind::AccessDenied;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return OpenFailureKind::InUse;
        case ERROR_NOT_READY:
        case ERROR_CRC:
        case ERROR_SECTOR_NOT_FOUND:
        case ERROR_IO_DEVICE:
        case ERROR_DEVICE_NOT_CONNECTED: return OpenFailureKind::Unreadable;
        case ERROR_DIRECTORY: return OpenFailureKind::IsFolder;
        default: return OpenFailureKind::Other;
    }
}

bool RunsElevated() {
    HANDLE token = nullptr;
    // A token that cannot be opened counts as not elevated.
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    // A failed query also gives false; the token is closed either way on the next line.
    const bool elevated =
        GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) && elevation.TokenIsElevated;
    CloseHandle(token);
    return elevated;
}

}  // namespace brevinor
