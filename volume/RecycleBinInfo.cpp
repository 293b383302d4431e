#include "volume/RecycleBinInfo.h"

#include <optional>

#include "common/TextFormat.h"
#include "common/FieldError.h"

namespace brevinor {
namespace {

constexpr std::size_t kHeaderBytes = 24;       // version, size, deletion time
constexpr std::size_t kFixedPathUnits = 260;   // version 1 and INFO2
constexpr std::size_t kMaxPathUnits = 32768;   // the longest path Windows allows

// The UTF-16 text up to its first zero unit; nothing when there is none in bytes.
std::optional<std::string> ZeroEndedUtf16(ByteView bytes) {
    // Steps by whole UTF-16 units, so a trailing odd byte is never read. For the bytes 41 00 00 00
    // the zero unit is found at 2, and the first 2 bytes give "A".
    for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
        if (ReadU16(bytes, at) == 0) return Utf16LeToUtf8(bytes.first(at));
    }
    return std::nullopt;
}

Error Damage(std::string what, std::uint64_t offset, std::string expected, std::string found) {
    return FieldError(offset, std::move(what), std::move(expected), std::move(found));
}

}  // namespace

Result<RecycledFileInfo> ParseRecycleBinInfo(ByteView bytes) {
    if (bytes.size() < kHeaderBytes) {
        return Damage("recycle bin $I file: length", 0, "at least 24 bytes", std::to_string(bytes.size()));
    }
    RecycledFileInfo info;
    const std::uint64_t version = ReadU64(bytes, 0);
    info.size = ReadU64(bytes, 8);
    info.deletionTime = ReadU64(bytes, 16);
    ByteView path;
    if (version == 1) {
        path = SliceClamped(bytes, kHeaderBytes, 2 * kFixedPathUnits);
    } else if (version == 2) {
        if (!FieldFits(bytes, kHeaderBytes, 4)) {
            return Damage("recycle bin $I file: path length", kHeaderBytes, "4 bytes", std::to_string(bytes.size()));
        }
        const std::uint32_t units = ReadU32(bytes, kHeaderBytes);
        // Example: units = 5 needs 10 bytes from offset 28, so a file shorter than 38 bytes fails
        // here. The count includes the ending zero, which ZeroEndedUtf16 must still find inside
        // those bytes.
        if (units == 0 || units > kMaxPathUnits || !FieldFits(bytes, kHeaderBytes + 4, 2 * std::size_t{units})) {
            return Damage("recycle bin $I file: path length", kHeaderBytes, "a path inside the file",
                          std::to_string(units) + " UTF-16 units in " + std::to_string(bytes.size()) + " bytes");
        }
        path = bytes.subspan(kHeaderBytes + 4, 2 * std::size_t{units});
    } else {
        return Damage("recycle bin $I file: version", 0, "1 or 2", std::to_string(version));
    }
    std::optional<std::string> text = ZeroEndedUtf16(path);
    // A path whose first unit is zero gives an empty text, and it is rejected just like one with
    // no zero at all.
    if (!text || text->empty()) {
        return Damage("recycle bin $I file: path", kHeaderBytes, "a path ending with a zero", "none");
    }
    // The cast cannot lose bits: only 1 or 2 reach this line.
    info.version = static_cast<std::uint32_t>(version);
    info.originalPath = std::move(*text);
    return info;
}

Result<Info2Contents> ParseInfo2(ByteView bytes) {
    constexpr std::size_t kInfo2Header = 20;
    constexpr std::size_t kEntrySize = 800;
    if (bytes.size() < kInfo2Header) {
        return Damage("INFO2 file: length", 0, "at least 20 bytes", std::to_string(bytes.size()));
    }
    const std::uint32_t entrySize = ReadU32(bytes, 12);
    if (entrySize != kEntrySize) return Damage("INFO2 file: entry size", 12, "800", std::to_string(entrySize));
    Info2Contents contents;
    // Only whole 800-byte entries are read; a shorter tail after the last one is ignored.
    for (std::size_t at = kInfo2Header; at + kEntrySize <= bytes.size(); at += kEntrySize) {
        const ByteView entry = bytes.subspan(at, kEntrySize);
        std::optional<std::string> path = ZeroEndedUtf16(entry.subspan(280, 2 * kFixedPathUnits));
        // The Unicode path is empty in entries written by Windows 98; the ANSI one is
        // taken then (its bytes above 0x7F are left as they are only when plain ASCII).
        if (path && path->empty()) {
            std::string ansi;
            // Copies bytes from offset 0 and stops at a zero, at a byte of 0x80 or more, or after
            // 260 bytes.
            for (std::size_t i = 0; i < kFixedPathUnits && entry[i] != 0 && entry[i] < 0x80; ++i) ansi += static_cast<char>(entry[i]);
            path = ansi;
        }
        // An entry whose Unicode field has no zero never reaches the ANSI branch, so it is counted
        // as damaged even when its ANSI path is readable.
        if (!path || path->empty()) {
            ++contents.damagedEntries;
            continue;
        }
        RecycledFileInfo info;
        info.version = ReadU32(bytes, 0);
        info.originalPath = std::move(*path);
        info.index = ReadU32(entry, 260);
        info.deletionTime = ReadU64(entry, 268);
        info.size = ReadU32(entry, 276);
        contents.entries.push_back(std::move(info));
    }
    return contents;
}

void SplitOriginalPath(const std::string& path, std::string& folder, std::string& name) {
    const std::size_t last = path.rfind('\\');
    if (last == std::string::npos) {
        folder = "\\";
        name = path;
        return;
    }
    name = path.substr(last + 1);
    // Leave out "C:" (and a "\\?\" prefix) before the first separator of the folder.
    std::size_t start = 0;
    // Trace "C:\Users\a\b.txt": the last separator at 10 gives the name "b.txt", and the colon at
    // 1 moves start to 2. The folder is then the 8 characters from 2, "\Users\a". For "C:\a.txt"
    // last equals start, so the folder is "\".
    if (path.rfind("\\\\?\\", 0) == 0) start = 4;
    if (path.size() >= start + 2 && path[start + 1] == ':') start += 2;
    folder = last > start ? path.substr(start, last - start) : "\\";
    // A path with no drive, such as "x\y.txt", gives "x" here and then "\x".
    if (folder.empty() || folder.front() != '\\') folder.insert(folder.begin(), '\\');
}

}  // namespace brevinor
