#include "cli/TerminalText.h"

#include <cstdio>

#include "common/TextFormat.h"

namespace brevinor::cli {
namespace {

bool IsControlToEscape(char32_t cp) {
    return (cp >= 0x80 && cp <= 0x9F) || (cp >= 0x200E && cp <= 0x200F) || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069);
}

}  // namespace

std::string TerminalSafe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t cp = DecodeUtf8(text, pos);
        char buf[16];
        switch (cp) {
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            case '\\': out += "\\\\"; continue;
            default: break;
        }
        // A malformed byte decodes as U+FFFD and advances by one: it is shown as itself,
        // escaped, where a real U+FFFD (three bytes) is kept.
        const bool malformed = cp == 0xFFFD && pos - start == 1;
        if (cp < 0x20 || cp == 0x7F || malformed) {
            std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(static_cast<unsigned char>(text[start])));
            out += buf;
        } else if (IsControlToEscape(cp)) {
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
            out += buf;
        } else {
            out.append(text.substr(start, pos - start));
        }
    }
    return out;
}

}  // namespace brevinor::cli
