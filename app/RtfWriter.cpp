#include "app/RtfWriter.h"

#include <array>

#include "common/TextFormat.h"

namespace brevinor::app {
namespace {

constexpr std::array<LogColour, 6> kTableColours = {LogColour::Black, LogColour::Green, LogColour::Red,
                                                    LogColour::Maroon, LogColour::Blue, LogColour::Gray};

void AppendUnit(std::string& out, std::uint32_t unit) {
    out += "\\u";
    out += std::to_string(static_cast<std::int16_t>(static_cast<std::uint16_t>(unit)));
    out += '?';
}

}  // namespace

int RtfColourIndex(LogColour colour) {
    for (std::size_t i = 0; i < kTableColours.size(); ++i) {
        // Entry 0 of the colour table is the empty one before the first ";", so the first listed
        // colour is \cf1; a colour missing from the table falls back to 1, black.
        if (kTableColours[i] == colour) return static_cast<int>(i) + 1;
    }
    return 1;
}

void AppendRtfText(std::string& out, const std::string& utf8) {
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t c = DecodeUtf8(utf8, pos);
        if (c == U'\\' || c == U'{' || c == U'}') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == U'\t') {
            out += "\\tab ";
        } else if (c == U'\r' || c == U'\n') {
            // CR LF counts as one break.
            if (c == U'\r' && pos < utf8.size() && utf8[pos] == '\n') ++pos;
            out += "\\line ";
        } else if (c < 0x20 || c == 0x7F) {
            // other control characters have no place in a paragraph
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c <= 0xFFFF) {
            AppendUnit(out, static_cast<std::uint32_t>(c));
        } else {
            // For U+1F600, v is 0xF600, which gives the units 0xD800 + 0x3D = 0xD83D and 0xDC00 +
            // 0x200 = 0xDE00.
            const std::uint32_t v = static_cast<std::uint32_t>(c) - 0x10000;
            AppendUnit(out, 0xD800 + (v >> 10));
            AppendUnit(out, 0xDC00 + (v & 0x3FF));
        }
    }
}

std::string WriteRtf(const std::vector<RtfLogLine>& lines) {
    std::string out;
    out.reserve(256 + lines.size() * 96);
    out += "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fswiss\\fcharset0 Tahoma;}}\r\n{\\colortbl ;";
    for (LogColour colour : kTableColours) {
        const auto value = static_cast<std::uint32_t>(colour);
        out += "\\red" + std::to_string(value & 0xFF) + "\\green" + std::to_string((value >> 8) & 0xFF) + "\\blue" +
               std::to_string((value >> 16) & 0xFF) + ";";
    }
    out += "}\r\n\\viewkind4\\pard\\f0\\fs14\r\n";
    for (const RtfLogLine& line : lines) {
        out += "\\cf1 ";
        AppendRtfText(out, line.prefix);
        out += "\\cf" + std::to_string(RtfColourIndex(line.colour)) + ' ';
        AppendRtfText(out, line.message);
        out += "\\par\r\n";
    }
    out += "}\r\n";
    return out;
}

}  // namespace brevinor::app
