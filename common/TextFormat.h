// Small text conversions shared by every subsystem: hexadecimal numbers as the
// program writes them, record locations, and UTF-16LE names to UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/Bytes.h"

namespace brevinor {

// Upper-case hexadecimal with at least minDigits digits, no further leading zeros.
std::string FormatHex(std::uint64_t value, int minDigits);

// A record location: "$" and the byte offset in upper-case hex, at least two digits.
std::string FormatLocation(std::uint64_t offset);

// Parses a record location: "$" followed by hex digits, "0x" followed by hex digits, or
// bare hex digits. Surrounding blanks are ignored. Nothing when the text is not such a
// number or it does not fit in 63 bits.
std::optional<std::uint64_t> ParseLocation(std::string_view text);

// UTF-16LE code units to UTF-8. An odd trailing byte is dropped; an unpaired surrogate
// becomes U+FFFD.
std::string Utf16LeToUtf8(ByteView utf16le);
// The same conversion appended to out, so a caller can reuse one string's storage.
void AppendUtf16LeAsUtf8(std::string& out, ByteView utf16le);

// Decodes one UTF-8 code point at pos and advances pos. Malformed input gives U+FFFD and
// advances by one byte.
char32_t DecodeUtf8(std::string_view text, std::size_t& pos);
void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace brevinor
