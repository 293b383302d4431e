// The event log of the Win32 window: a read-only RichEdit control (MSFTEDIT_CLASS) that
// takes one line at a time, its prefix in black and its message in the line's colour.
// A message's own line breaks become soft breaks, so a line stays one paragraph.
#pragma once

#include <windows.h>

#include <string_view>

#include "common/Reporter.h"

namespace brevinor::win32 {

class RichLog {
public:
    // Loads the RichEdit library (once) and makes the control, hidden or shown by style.
    RichLog(HWND parent, int controlId, DWORD visibleStyle);
    HWND Handle() const { return edit_; }
    void Append(std::string_view prefix, std::string_view message, LogColour colour);

private:
    void Insert(const std::wstring& text, COLORREF colour);
    HWND edit_ = nullptr;
};

}  // namespace brevinor::win32
