// Minimal JSON text output for the command-line tool.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace brevinor::cli {

// A JSON string literal, quotes included. Control characters are escaped; bytes of
// invalid UTF-8 are passed through unchanged (names are converted to UTF-8 already).
inline std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
                    out += buf;
                } else {
                    out.push_back(c);
                }
        }
    }
    out += "\"";
    return out;
}

}  // namespace brevinor::cli
