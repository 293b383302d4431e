// A path from UTF-8 text. Every path inside the program is UTF-8; std::filesystem::path
// made from a plain std::string would read it in the system's narrow code page, which on
// Windows garbles any name outside ASCII.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace brevinor {

inline std::filesystem::path Utf8Path(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace brevinor
