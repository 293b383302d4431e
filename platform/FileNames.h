// Which rules a file name must follow on the system the program runs on.
#pragma once

namespace brevinor {

enum class FileNameRules {
    Posix,    // any bytes but '/' and NUL
    Windows,  // no <>:"/\|?* or control characters, no trailing dot or blank, no device names
};

// The rules of this system's file names: Windows on Windows, Posix elsewhere.
FileNameRules HostFileNameRules();

}  // namespace brevinor
