// The words the window says when a volume cannot be opened: the program's own texts
// ("Invalid Handle Value", "Error {code}") followed by the system's reason, then a line
// that names the volume, says what happened in words and what to do about it (for a
// device the user may not read, that a raw disk needs administrator rights, unless the
// program already has them).
//
// The volume's opener (platform/VolumeSelection.h) gives the failure as a value; these are
// the window's words for it, in its log line and error box. The command-line tool says the
// same reason in its own line (OpenVolumeResult::errorLine).
#pragma once

#include <string>
#include <string_view>

#include "app/WindowReporter.h"
#include "platform/OpenFailure.h"
#include "platform/Volume.h"

namespace brevinor::app {

inline constexpr const char* kAdministratorRightsLine =
    "Reading a raw disk needs administrator rights: start the program as root (for example with sudo).";
// The same line for a Windows drive.
inline constexpr const char* kWindowsAdministratorRightsLine =
    "Reading a raw disk needs administrator rights: start the program with \"Run as administrator\".";

// "Error 13 : Permission denied"; "Error 13" alone when there is no reason.
std::string OpenErrorDetail(int errorCode, std::string_view reason);

// True when the open failed for want of the right to read a device: EACCES or EPERM on a
// path under /dev, or Win32's ERROR_ACCESS_DENIED (5) on a Windows drive ("C:", "\\.\C:").
bool NeedsAdministratorRights(std::string_view driveText, int errorCode);

// The line under the reason: what happened to driveText and what the user can do.
// elevated: whether the program runs as root or as an elevated administrator.
std::string OpenFailureAdvice(std::string_view driveText, OpenFailureKind kind, bool elevated);

struct OpenErrorTexts {
    std::string logLine;  // "Invalid Handle Value : Error 13 : Permission denied"
    // "Invalid Handle Value{lineBreak}Error 13 : Permission denied\r\n{advice}".
    std::string boxText;
};
OpenErrorTexts OpenErrorFor(std::string_view driveText, int errorCode, std::string_view reason,
                            std::string_view boxLineBreak, bool elevated);

// Logs the log line of a failed open in red and shows its error box (caption "Error").
void ReportOpenFailure(std::string_view driveText, const OpenVolumeResult& failed, WindowReporter& reporter,
                       std::string_view boxLineBreak);

// Opens driveText read-only. On failure reports it as above; the result's volume is then null.
OpenVolumeResult OpenVolumeExplained(std::string_view driveText, WindowReporter& reporter, std::string_view boxLineBreak);

}  // namespace brevinor::app
