// The main window's layout: the window's size and where each control lies, in pixels,
// named as the window's design names its controls. Every window (Qt, Win32) places its
// controls from this one table.
//
// Coordinates are relative to the control's parent: the window's client area, or for the
// sort items (SortRadioGroup_Item0, _Item1) the sort group box.
#pragma once

#include <span>
#include <string_view>

namespace brevinor::app {

inline constexpr int kMainWindowWidth = 744;
inline constexpr int kMainWindowHeight = 568;
// Where the window opens on the screen.
inline constexpr int kMainWindowLeft = 245;
inline constexpr int kMainWindowTop = 105;

// The drive panel's right edge: its labels grow with their text up to it.
inline constexpr int kDrivePanelRight = 272;
// The drive box's drop-down list is at least this wide, and as wide as its widest entry
// and this margin (the scroll bar, the padding): device paths are longer than a drive letter.
inline constexpr int kDriveListMinWidth = 220;
// The result grid's rows, in pixels at 96 DPI: tall enough for accents above capitals.
inline constexpr int kGridRowHeight = 18;
inline constexpr int kDriveListMargin = 32;

struct ControlPlace {
    std::string_view name;
    int left = 0, top = 0, width = 0, height = 0;
};

// Every control's place.
std::span<const ControlPlace> MainLayout();

// The place of the control named name; throws std::out_of_range for a name the layout
// does not hold (a programming error).
const ControlPlace& PlaceOf(std::string_view name);

}  // namespace brevinor::app
