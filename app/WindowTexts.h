// The main window's title, its controls' captions and starting texts, and their hints,
// named as the window's design names its controls (the names of app/MainLayout.h). Every
// window (Qt, Win32) writes them from this one table, and the presenter puts the drive
// panel's labels back to their starting texts from it.
//
// Texts are UTF-8 with the program's CR LF line breaks.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace brevinor::app {

inline constexpr std::string_view kMainWindowTitle = "Brevinor Data Recovery Scanner";

struct ControlText {
    std::string_view name;
    std::string_view text;
};

// Every control's caption or starting text: labels, buttons, the sort group and its items,
// the log pane's check boxes and status line. Links are settings (app/Links.h).
std::span<const ControlText> WindowTexts();
// The text of the control named name; throws std::out_of_range for a name the table does
// not hold (a programming error).
std::string_view TextOf(std::string_view name);

// The hints of the controls that have one.
std::span<const ControlText> WindowHints();
std::string_view HintOf(std::string_view name);

// The Scan button's menu (a right-click): the usual scan of the MFT, the deep scan, which
// also looks through the free space for records and index entries outside it, and the
// scan that adds the files the volume's shadow copies hold and the volume lost.
inline constexpr std::string_view kScanMenuItem = "Scan the MFT";
inline constexpr std::string_view kDeepScanMenuItem = "Deep Scan: the Free Space Too";
inline constexpr std::string_view kSnapshotScanMenuItem = "Scan the Snapshots Too";

// The drive panel's name label for a volume label read from the disk: "Name : Unknown"
// when there is none.
std::string DriveNameText(std::string_view volumeLabel);

}  // namespace brevinor::app
