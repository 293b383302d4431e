/*
 * Maps Linux errno values from a failed open to the kinds the window explains, and counts an
 * effective user id of 0 as elevated.
 */
#include "platform/OpenFailure.h"

#include <cerrno>

#include <unistd.h>

namespace brevinor {

OpenFailureKind ClassifyOpenFailure(int errorCode) {
    switch (errorCode) {
        case ENOENT:
        case ENOTDIR: return OpenFailureKind::NotFound;
        case EACCES:
        case EPERM:
        // A read-only file system refusing the open counts as denied access.
        case EROFS: return OpenFailureKind::AccessDenied;
        case EBUSY:
        case ETXTBSY: return OpenFailureKind::InUse;
        case EIO:
        case ENXIO:
        case ENODEV:
        case ENOMEDIUM: return OpenFailureKind::Unreadable;
        case EISDIR: return OpenFailureKind::IsFolder;
        default: return OpenFailureKind::Other;
    }
}

bool RunsElevated() { return ::geteuid() == 0; }

}  // namespace brevinor
