// The parts of the main window that its files share: the control ids, the fonts, the
// colours of the design and the window's own measures. Only ui_win32/MainWindow*.cpp use it.
#pragma once

#include <windows.h>

#include <cstdint>

#include "common/Reporter.h"

namespace brevinor::win32 {

inline constexpr COLORREF kSkyBlue = RGB(166, 202, 240);
inline constexpr COLORREF kGray = RGB(128, 128, 128);
inline constexpr COLORREF kBlack = RGB(0, 0, 0);
inline constexpr COLORREF kWhite = RGB(255, 255, 255);
inline constexpr COLORREF kMaroon = RGB(128, 0, 0);

enum ControlId : int {
    kDriveComboId = 1001,
    kListId,
    kLogId,
    kFileNameEditId,
    kFileNameSearchId,
    kScanId,
    kOffsetEditId,
    kOffsetSearchId,
    kRecoverId,
    kSortGroupId,
    kSortByLocationId,
    kSortByNameId,
    kShowWarningsId,
    kDebugModeId,
};

// The tooltips that are painted areas rather than controls.
inline constexpr UINT_PTR kUnreadableTipId = 1;

// The window's fonts, by index into its font table.
enum FontId : int {
    kTahoma11,
    kVerdana13,
    kVerdana15Bold,
    kTahoma9,
    kVerdana11Bold,
    kVerdana11BoldUnderlined,
    kTahoma19Bold,
    kTahoma13,
    kVerdana13Bold,
    kTahoma11Bold,
    kFontCount
};

// A log colour ($00BBGGRR) as the COLORREF it already is.
inline COLORREF ToColorRef(LogColour colour) {
    return static_cast<COLORREF>(static_cast<std::uint32_t>(colour) & 0xFFFFFFu);
}

}  // namespace brevinor::win32
