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

// stem + suffix + extension within kMaxFileNameBytes, shortening the stem.
std::string Compose(std::string_view stem, std::string_view suffix, std::string_view extension) {
    const std::size_t fixed = suffix.size() + extension.size();
    return CutAtCharacter(stem, kMaxFileNameBytes - fixed) + std::string(suffix) + std::string(extension);
}

}  // namespace

std::string SafeFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return std::string(kUntitledFileName);
    std::string safe;
    safe.reserve(name.size());
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        safe.push_back(c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F ? '_' : c);
    }
    // A name that starts with a dot would be hidden from a plain listing of the folder.
    if (safe[0] == '.') safe[0] = '_';
    if (safe.size() <= kMaxFileNameBytes) return safe;
    std::string_view stem, extension;
    SplitExtension(safe, stem, extension);
    return Compose(stem, "", extension);
}

std::string NumberedFileName(std::string_view safeName, unsigned n) {
    std::string_view stem, extension;
    SplitExtension(safeName, stem, extension);
    return Compose(stem, " (" + std::to_string(n) + ")", extension);
}

}  // namespace brevinor
