#include "ui_win32/SystemCollation.h"

#include <windows.h>

#include "platform/WideText_win32.h"

namespace brevinor::win32 {

void SystemCollation::AppendKey(std::string_view text, std::string& key) const {
    const std::wstring wide = Widen(text);
    if (wide.empty()) return;
    thread_local std::string buffer(256, '\0');
    const auto length = static_cast<int>(wide.size());
    const DWORD flags = LCMAP_SORTKEY | NORM_IGNORECASE;
    int needed = LCMapStringEx(LOCALE_NAME_USER_DEFAULT, flags, wide.data(), length,
                               reinterpret_cast<LPWSTR>(buffer.data()), static_cast<int>(buffer.size()), nullptr, nullptr, 0);
    if (needed == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        needed = LCMapStringEx(LOCALE_NAME_USER_DEFAULT, flags, wide.data(), length, nullptr, 0, nullptr, nullptr, 0);
        if (needed <= 0) return;
        buffer.resize(static_cast<std::size_t>(needed));
        needed = LCMapStringEx(LOCALE_NAME_USER_DEFAULT, flags, wide.data(), length,
                               reinterpret_cast<LPWSTR>(buffer.data()), static_cast<int>(buffer.size()), nullptr, nullptr, 0);
    }
    if (needed <= 0) {
        // No key from the system: the text's own bytes keep the order defined.
        key.append(text);
        return;
    }
    // With LCMAP_SORTKEY the count is of bytes, the last of them a zero, which is left out.
    key.append(buffer.data(), static_cast<std::size_t>(needed - 1));
}

}  // namespace brevinor::win32
