#include "app/OpenErrorText.h"

#include <cerrno>

#include "platform/VolumeSelection.h"

namespace brevinor::app {

std::string OpenErrorDetail(int errorCode, std::string_view reason) {
    std::string text = "Error " + std::to_string(static_cast<unsigned>(errorCode));
    if (!reason.empty()) text += " : " + std::string(reason);
    return text;
}

namespace {

// Win32's ERROR_ACCESS_DENIED, the code a refused raw drive opens with.
constexpr int kWin32AccessDenied = 5;

// "C:" or "\\.\C:": a drive letter the Windows build opens as the raw volume.
bool IsWindowsDrive(std::string_view driveText) {
    if (driveText.starts_with("\\\\.\\")) driveText.remove_prefix(4);
    if (driveText.size() != 2 || driveText[1] != ':') return false;
    const char letter = driveText[0];
    return (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
}

}  // namespace

bool NeedsAdministratorRights(std::string_view driveText, int errorCode) {
    if (errorCode == kWin32AccessDenied && IsWindowsDrive(driveText)) return true;
    if (errorCode != EACCES && errorCode != EPERM) return false;
    return ParseVolumeName(driveText).path.starts_with("/dev/");
}

OpenErrorTexts OpenErrorFor(std::string_view driveText, int errorCode, std::string_view reason,
                            std::string_view boxLineBreak) {
    const std::string detail = OpenErrorDetail(errorCode, reason);
    OpenErrorTexts texts;
    texts.logLine = "Invalid Handle Value : " + detail;
    texts.boxText = "Invalid Handle Value" + std::string(boxLineBreak) + detail;
    if (NeedsAdministratorRights(driveText, errorCode)) {
        texts.boxText += "\r\n";
        texts.boxText += IsWindowsDrive(driveText) ? kWindowsAdministratorRightsLine : kAdministratorRightsLine;
    }
    return texts;
}

void ReportOpenFailure(std::string_view driveText, const OpenVolumeResult& failed, WindowReporter& reporter,
                       std::string_view boxLineBreak) {
    const OpenErrorTexts texts = OpenErrorFor(driveText, failed.errorCode, failed.errorText, boxLineBreak);
    reporter.Log(texts.logLine, LogColour::Red);
    reporter.ShowBox(BoxKind::Error, "Error", texts.boxText);
}

OpenVolumeResult OpenVolumeExplained(std::string_view driveText, WindowReporter& reporter, std::string_view boxLineBreak) {
    OpenVolumeResult open = OpenVolume(driveText);
    if (!open.volume) ReportOpenFailure(driveText, open, reporter, boxLineBreak);
    return open;
}

}  // namespace brevinor::app
