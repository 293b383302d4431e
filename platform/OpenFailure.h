// What a failed open of a volume comes to, in the system's terms: the kinds of failure the
// window explains in words, and whether the program already runs with the rights a raw
// disk needs (so that it does not tell an administrator to become one).
//
// One implementation per system: errno codes on Linux (OpenFailure_posix.cpp), Win32 error
// codes on Windows (OpenFailure_win32.cpp).
#pragma once

namespace brevinor {

enum class OpenFailureKind {
    NotFound,      // no such file, device or path
    AccessDenied,  // the system refused to open it for reading
    InUse,         // another program holds it exclusively
    Unreadable,    // the device did not answer, has no medium, or failed the read
    IsFolder,      // a folder was named where a volume or an image was expected
    Other,
};

OpenFailureKind ClassifyOpenFailure(int errorCode);

// Root on Linux; an elevated administrator on Windows.
bool RunsElevated();

}  // namespace brevinor
