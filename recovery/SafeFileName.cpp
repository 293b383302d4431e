#include "recovery/SafeFileName.h"

#include "recovery/Recovery.h"

namespace brevinor {
namespace {

// An extension longer than this is taken as part of the name when shortening.
constexpr std::size_t kMaxKeptExtension = 32;

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Cuts text to at most limit bytes without splitting a UTF-8 sequence.
std::string CutAtCharacter(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::string(text);
    std::size_t end = limit;
    while (end > 0 && IsContinuationByte(text[end])) --end;
    return std::string(text.substr(0, end));
}

// Splits a name into stem and extension (the extension keeps its dot).
void SplitExtension(std::string_view name, std::string_view& stem, std::string_view& extension) {
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0 || name.size() - dot > kMaxKeptExtension) {
        stem = name;
        extension = {};
        return;
    }
    stem = name.substr(0, dot);
    extension = name.substr(dot);
}

bool IsWindowsReservedCharacter(char c) {
    switch (c) {
        case '<': case '>': case ':': case '"': case '|': case '?': case '*': return true;
        default: return false;
    }
}

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    }
    return true;
}

// True when word names a Windows device in any folder.
bool IsWindowsDeviceName(std::string_view word) {
    static constexpr std::string_view kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const std::string_view device : kDevices) {
        if (EqualsIgnoringAsciiCase(word, device)) return true;
    }
    if (word.size() < 4) return false;
    const std::string_view prefix = word.substr(0, 3);
    if (!EqualsIgnoringAsciiCase(prefix, "COM") && !EqualsIgnoringAsciiCase(prefix, "LPT")) return false;
    const std::string_view digit = word.substr(3);
    return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') || digit == "\xC2\xB9" || digit == "\xC2\xB2" ||
           digit == "\xC2\xB3";  // superscript one, two, three
}

// Trailing dots and blanks, which Windows drops from a name, become '_'.
void ReplaceTrailingDotsAndBlanks(std::string& name) {
    for (std::size_t i = name.size(); i > 0 && (name[i - 1] == '.' || name[i - 1] == ' '); --i) name[i - 1] = '_';
}

// A device name before the first dot gets a '_' after it.
void AvoidWindowsDeviceName(std::string& name) {
    const std::size_t dot = name.find('.');
    std::size_t end = dot == std::string::npos ? name.size() : dot;
    while (end > 0 && name[end - 1] == ' ') --end;
    if (IsWindowsDeviceName(std::string_view(name).substr(0, end))) name.insert(end, 1, '_');
}

// stem + suffix + extension within kMaxFileNameBytes, shortening the stem.
std::string Compose(std::string_view stem, std::string_view suffix, std::string_view extension) {
    const std::size_t fixed = suffix.size() + extension.size();
    return CutAtCharacter(stem, kMaxFileNameBytes - fixed) + std::string(suffix) + std::string(extension);
}

}  // namespace

std::string SafeFileName(std::string_view name, FileNameRules rules) {
    if (name.empty() || name == "." || name == "..") return std::string(kUntitledFileName);
    const bool windows = rules == FileNameRules::Windows;
    std::string safe;
    safe.reserve(name.size());
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        const bool bad = c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F || (windows && IsWindowsReservedCharacter(c));
        safe.push_back(bad ? '_' : c);
    }
    // A name that starts with a dot would be hidden from a plain listing of the folder.
    if (safe[0] == '.') safe[0] = '_';
    if (windows) {
        ReplaceTrailingDotsAndBlanks(safe);
        AvoidWindowsDeviceName(safe);
    }
    if (safe.size() <= kMaxFileNameBytes) return safe;
    std::string_view stem, extension;
    SplitExtension(safe, stem, extension);
    std::string shortened = Compose(stem, "", extension);
    if (windows) ReplaceTrailingDotsAndBlanks(shortened);  // the cut may end on one
    return shortened;
}

std::string NumberedFileName(std::string_view safeName, unsigned n, FileNameRules rules) {
    std::string_view stem, extension;
    SplitExtension(safeName, stem, extension);
    std::string numbered = Compose(stem, " (" + std::to_string(n) + ")", extension);
    if (rules == FileNameRules::Windows) {
        ReplaceTrailingDotsAndBlanks(numbered);
        AvoidWindowsDeviceName(numbered);
    }
    return numbered;
}

}  // namespace brevinor
