#include "platform/MapFile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>

#include "common/Utf8Path.h"

namespace brevinor {
namespace {

constexpr std::string_view kStatusLineCharacters = "?*/-FG+";
constexpr std::string_view kBlockCharacters = "?*/-+";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The line without its comment.
std::string_view WithoutComment(std::string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '#' && (i == 0 || IsBlank(line[i - 1]))) return line.substr(0, i);
    }
    return line;
}

std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        const std::size_t start = i;
        while (i < line.size() && !IsBlank(line[i])) ++i;
        if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

// A number as a C++ integer constant writes it: 0x1F, 017, 31.
std::optional<std::uint64_t> ParseNumber(std::string_view text) {
    unsigned base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (text.size() > 1 && text[0] == '0') {
        base = 8;
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (base == 16 && std::isxdigit(static_cast<unsigned char>(c))) {
            digit = static_cast<unsigned>(std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
        } else {
            return std::nullopt;
        }
        if (digit >= base) return std::nullopt;
        if (value > (UINT64_MAX - digit) / base) return std::nullopt;
        value = value * base + digit;
    }
    return value;
}

bool IsStatus(std::string_view field, std::string_view allowed) {
    return field.size() == 1 && allowed.find(field[0]) != std::string_view::npos;
}

std::string Quoted(std::string_view field) { return "\"" + std::string(field) + "\""; }

std::string Hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace

Result<UnreadMap> ParseMapFile(std::string_view text, const std::string& name) {
    const auto fail = [&name](unsigned line, const std::string& what) -> Result<UnreadMap> {
        return Error::Plain(name + ": line " + std::to_string(line) + ": " + what);
    };
    std::vector<ByteRange> unread;
    bool statusSeen = false;
    std::uint64_t end = 0;  // where the blocks so far end
    unsigned lastBlockLine = 0;
    unsigned lineNumber = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t newline = text.find('\n', pos);
        const std::string_view line = text.substr(pos, newline == std::string_view::npos ? newline : newline - pos);
        pos = newline == std::string_view::npos ? text.size() : newline + 1;
        ++lineNumber;
        if (line.find('\0') != std::string_view::npos) return fail(lineNumber, "not a text line: a map file is text");
        const std::vector<std::string_view> fields = Fields(WithoutComment(line));
        if (fields.empty()) continue;
        if (!statusSeen) {
            // The status line: the position being tried, the phase, and (since ddrescue
            // 1.20) the pass.
            if (fields.size() < 2 || fields.size() > 3 || !ParseNumber(fields[0]) ||
                !IsStatus(fields[1], kStatusLineCharacters) ||
                (fields.size() == 3 && (fields[2].find_first_not_of("0123456789") != std::string_view::npos))) {
                return fail(lineNumber, "expected the status line \"POSITION STATUS [PASS]\" of a ddrescue map file");
            }
            statusSeen = true;
            continue;
        }
        if (fields.size() != 3) {
            return fail(lineNumber, "expected a block \"POSITION SIZE STATUS\", found " + std::to_string(fields.size()) +
                                        " fields");
        }
        const std::optional<std::uint64_t> start = ParseNumber(fields[0]);
        if (!start) return fail(lineNumber, "the position " + Quoted(fields[0]) + " is not a number");
        const std::optional<std::uint64_t> size = ParseNumber(fields[1]);
        if (!size) return fail(lineNumber, "the size " + Quoted(fields[1]) + " is not a number");
        if (!IsStatus(fields[2], kBlockCharacters)) {
            return fail(lineNumber, "the status " + Quoted(fields[2]) + " is none of ? * / - +");
        }
        if (*start != end) {
            return fail(lineNumber, lastBlockLine == 0
                                        ? "the first block starts at byte " + std::to_string(*start) + ", not at 0"
                                        : "the block starts at byte " + std::to_string(*start) +
                                              ", but the one before ends at byte " + std::to_string(end));
        }
        if (*size > UINT64_MAX - *start) return fail(lineNumber, "the block ends past 2^64 bytes");
        end = *start + *size;
        lastBlockLine = lineNumber;
        if (fields[2][0] != '+' && *size != 0) {
            if (!unread.empty() && unread.back().offset + unread.back().length == *start) {
                unread.back().length += *size;
            } else {
                unread.push_back({*start, *size});
            }
        }
    }
    if (!statusSeen) return fail(std::max(lineNumber, 1u), "no status line: this is not a ddrescue map file");
    if (lastBlockLine == 0) return fail(lineNumber, "the map lists no blocks");
    return UnreadMap(std::move(unread), end, name, lastBlockLine);
}

Result<UnreadMap> ReadMapFile(const std::string& path) {
    std::ifstream in(Utf8Path(path), std::ios::binary);
    if (!in) return Error::Plain(path + ": the map file cannot be opened");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return Error::Plain(path + ": the map file cannot be read");
    return ParseMapFile(text, path);
}

Result<void> CheckMapCoversDisk(const UnreadMap& map, std::uint64_t diskBytes) {
    if (map.End() >= diskBytes) return {};
    return Error::Plain(map.Origin() + ": line " + std::to_string(map.EndLine()) + ": the map ends at byte " +
                        std::to_string(map.End()) + ", but the disk holds " + std::to_string(diskBytes) +
                        " bytes: it is not the map of this image");
}

std::string DomainMapFileText(const std::vector<ByteRange>& ranges, std::uint64_t diskBytes,
                              std::string_view commentLine) {
    std::string out = "# " + std::string(commentLine) + "\n";
    out += "# current_pos  current_status  current_pass\n0x00000000     ?               1\n";
    out += "#      pos        size  status\n";
    std::uint64_t at = 0;
    const auto block = [&out](std::uint64_t from, std::uint64_t to, char status) {
        if (to > from) out += Hex(from) + "  " + Hex(to - from) + "  " + status + "\n";
    };
    for (const ByteRange& r : ranges) {
        const std::uint64_t from = std::max(r.offset, at);
        const std::uint64_t to = std::min(diskBytes, r.offset + r.length);
        if (from >= to) continue;
        block(at, from, '?');
        block(from, to, '+');
        at = to;
    }
    block(at, diskBytes, '?');
    return out;
}

}  // namespace brevinor
