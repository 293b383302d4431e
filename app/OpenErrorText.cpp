/*
 * Turns a failed volume open into the window's words. OpenErrorFor builds a log line and an error
 * box text from the error code and the system's reason, then adds advice chosen by the failure
 * kind. NeedsAdministratorRights is checked before ClassifyOpenFailure, so a device refused for
 * want of rights is always worded as AccessDenied. RefusedAdvice then picks its text by whether
 * driveText is a device, whether it is a Windows drive and whether the program is elevated.
 * OpenVolumeExplained is the usual entry: it opens, and on failure ReportOpenFailure logs the line
 * in red and shows the box.
 */
#include "app/OpenErrorText.h"

#include <cerrno>

#include "platform/VolumeSelection.h"

namespace brevinor::app {

std::string OpenErrorDetail(int errorCode, std::string_view reason) {
    // The cast makes a negative code print as its unsigned wrap-around value rather than with a
    // minus sign.
    std::string text = "Error " + std::to_string(static_cast<unsigned>(errorCode));
    // With an empty reason the text stops at the number, e.g. "Error 13".
    if (!reason.empty()) text += " : " + std::string(reason);
    return text;
}

namespace {

// Win32's ERROR_ACCESS_DENIED, the code a refused raw drive opens with.
constexpr int kWin32AccessDenied = 5;

// "C:" or "\\.\C:": a drive letter the Windows build opens as the raw volume.
bool IsWindowsDrive(std::string_view driveText) {
    // The device prefix is stripped so that "\\.\C:" and "C:" are tested alike; "C:\" fails, as it
    // is three characters long.
    if (driveText.starts_with("\\\\.\\")) driveText.remove_prefix(4);
    if (driveText.size() != 2 || driveText[1] != ':') return false;
    const char letter = driveText[0];
    return (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
}

// A disk or partition rather than an image file: what "not found" and "refused" mean
// differs between the two.
bool IsDevice(std::string_view driveText) {
    // A device is any drive letter, any other "\\.\" path, or a name whose path part, as
    // ParseVolumeName splits it, lies under /dev/; everything else is treated as an image file.
    return IsWindowsDrive(driveText) || driveText.starts_with("\\\\.\\") ||
           ParseVolumeName(driveText).path.starts_with("/dev/");
}

std::string Quoted(std::string_view driveText) { return "\"" + std::string(driveText) + "\""; }

// The advice goes from the plainest cause to the least: an image file's permissions, then missing
// rights, then, once elevated, something else that holds or forbids the device.
std::string RefusedAdvice(std::string_view driveText, bool elevated) {
    // This only picks which rights line and which elevated wording to use; a /dev path gets the
    // root texts.
    const bool windows = IsWindowsDrive(driveText) || driveText.starts_with("\\\\.\\");
    if (!IsDevice(driveText)) {
        return "You may not read " + Quoted(driveText) +
               ": check the file's permissions, or copy it to a folder you can read.";
    }
    if (!elevated) {
        return "The system refused to open " + Quoted(driveText) + " for reading.\r\n" +
               (windows ? kWindowsAdministratorRightsLine : kAdministratorRightsLine);
    }
    if (windows) {
        return "Windows refused to open " + Quoted(driveText) +
               " for reading, although the program runs as administrator: another program (disk encryption, "
               "backup or antivirus software) may hold the drive.";
    }
    return "The system refused to open " + Quoted(driveText) +
           " for reading, although the program runs as root: a security module (SELinux, AppArmor) or the "
           "limits of a container may forbid reading the disk.";
}

}  // namespace

std::string OpenFailureAdvice(std::string_view driveText, OpenFailureKind kind, bool elevated) {
    switch (kind) {
        case OpenFailureKind::NotFound:
            return IsDevice(driveText) ? Quoted(driveText) +
                                             " was not found: check that the disk is still connected, then choose "
                                             "it again in the list."
                                       : Quoted(driveText) + " was not found: check the image file's name and folder.";
        case OpenFailureKind::AccessDenied: return RefusedAdvice(driveText, elevated);
        case OpenFailureKind::InUse:
            return "Another program holds " + Quoted(driveText) + " for itself: close it, then scan again.";
        case OpenFailureKind::Unreadable:
            return Quoted(driveText) +
                   " did not answer or could not be read: if the disk is failing, image it first (for example "
                   "with ddrescue) and scan the image.";
        case OpenFailureKind::IsFolder:
            return Quoted(driveText) + " is a folder: choose a disk, a partition or an image file.";
        case OpenFailureKind::Other: break;
    }
    return "Could not open " + Quoted(driveText) + ".";
}

// Code 5 counts only for a plain drive letter. EACCES or EPERM count only under /dev/, so a
// refused image file is left to ClassifyOpenFailure.
bool NeedsAdministratorRights(std::string_view driveText, int errorCode) {
    if (errorCode == kWin32AccessDenied && IsWindowsDrive(driveText)) return true;
    if (errorCode != EACCES && errorCode != EPERM) return false;
    return ParseVolumeName(driveText).path.starts_with("/dev/");
}

OpenErrorTexts OpenErrorFor(std::string_view driveText, int errorCode, std::string_view reason,
                            std::string_view boxLineBreak, bool elevated) {
    const std::string detail = OpenErrorDetail(errorCode, reason);
    // The rights check overrides the classification. For example, EPERM on /dev/sdb1 becomes
    // AccessDenied whatever ClassifyOpenFailure would make of it.
    const OpenFailureKind kind =
        NeedsAdministratorRights(driveText, errorCode) ? OpenFailureKind::AccessDenied : ClassifyOpenFailure(errorCode);
    OpenErrorTexts texts;
    texts.logLine = "Invalid Handle Value : " + detail;
    // boxLineBreak separates only the title from the detail; the advice always follows a CR LF.
    texts.boxText = "Invalid Handle Value" + std::string(boxLineBreak) + detail + "\r\n" +
                    OpenFailureAdvice(driveText, kind, elevated);
    return texts;
}

void ReportOpenFailure(std::string_view driveText, const OpenVolumeResult& failed, WindowReporter& reporter,
                       std::string_view boxLineBreak) {
    // Elevation is asked at the moment of the report, so the advice matches how the program runs
    // now.
    const OpenErrorTexts texts = OpenErrorFor(driveText, failed.errorCode, failed.errorText, boxLineBreak, RunsElevated());
    reporter.Log(texts.logLine, LogColour::Red);
    reporter.ShowBox(BoxKind::Error, "Error", texts.boxText);
}

OpenVolumeResult OpenVolumeExplained(std::string_view driveText, WindowReporter& reporter, std::string_view boxLineBreak) {
    OpenVolumeResult open = OpenVolume(driveText);
    // The result is returned whether or not it failed, so the caller tests open.volume itself and
    // can still read the error fields.
    if (!open.volume) ReportOpenFailure(driveText, open, reporter, boxLineBreak);
    return open;
}

}  // namespace brevinor::app
