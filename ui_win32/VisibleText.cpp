#include "ui_win32/VisibleText.h"

#include <cwchar>

namespace brevinor::win32 {

std::wstring VisibleText(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (const wchar_t c : text) {
        if (c < 0x20) {
            out.push_back(static_cast<wchar_t>(0x2400 + c));
        } else if (c == 0x7F) {
            out.push_back(static_cast<wchar_t>(0x2421));
        } else if ((c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
                   (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C) {
            wchar_t code[12];
            std::swprintf(code, 12, L"<U+%04X>", static_cast<unsigned>(c));
            out += code;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace brevinor::win32
