/*
 * Narrows the control's UTF-16 text, applies app::VisibleText, and widens the result.
 */
#include "ui_win32/VisibleText.h"

#include "app/VisibleText.h"
#include "platform/WideText_win32.h"

namespace brevinor::win32 {

std::wstring VisibleText(std::wstring_view text) { return Widen(app::VisibleText(Narrow(text))); }

}  // namespace brevinor::win32
