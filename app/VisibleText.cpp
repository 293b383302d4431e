/*
 * Walks the UTF-8 text one code point at a time into a new string, replacing each character that
 * could break a shown line or reorder what follows it with a visible mark, and copying every other
 * character unchanged.
 */
#include "app/VisibleText.h"

#include <cstdio>

#include "common/TextFormat.h"

namespace brevinor::app {
namespace {

bool ShownAsCode(char32_t c) {
    return (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
}

}  // namespace

std::string VisibleText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = DecodeUtf8(text, pos);
        if (c < 0x20) {
            // Adding 0x2400 gives the code's control picture, so a tab (0x09) shows as U+2409.
            AppendUtf8(out, 0x2400 + c);
        } else if (c == 0x7F) {
            AppendUtf8(out, 0x2421);
        } else if (ShownAsCode(c)) {
            char code[12];
            std::snprintf(code, sizeof code, "<U+%04X>", static_cast<unsigned>(c));
            out += code;
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
}

}  // namespace brevinor::app
