// app/VisibleText.h for the UTF-16 texts of Win32 controls.
#pragma once

#include <string>
#include <string_view>

namespace brevinor::win32 {

std::wstring VisibleText(std::wstring_view text);

}  // namespace brevinor::win32
