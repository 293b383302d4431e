// File names for recovered files, made from names read from disk.
//
// A name from a deleted record is outside input: it must name a file inside the folder
// the user chose and nothing else. SafeFileName makes one path component of it;
// NumberedFileName gives the further names used when that one is taken.
#pragma once

#include <string>
#include <string_view>

#include "platform/FileNames.h"

namespace brevinor {

// Longest file name in bytes that Linux file systems accept.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// One safe path component: '/', '\' and control characters (U+0000 to U+001F, U+007F)
// become '_'; a leading '.' becomes '_' so the file is not hidden (".profile" gives
// "_profile"); an empty name, "." and ".." become "UntitledFile.xxx"; a name longer than
// kMaxFileNameBytes is shortened before its extension, at a character boundary.
//
// With the Windows rules also: <>:"|?* become '_'; trailing dots and blanks become '_'
// (Windows would drop them, and with them the difference between two names); a name
// whose part before the first dot, blanks aside, is a device name (CON, PRN, AUX, NUL,
// COM0-9, LPT0-9, COM and LPT with a superscript digit, CONIN$, CONOUT$; any case) gets a
// '_' after that part: "con.txt" gives "con_.txt". Within kMaxFileNameBytes of UTF-8 a
// name is also within Windows' 255 UTF-16 units.
std::string SafeFileName(std::string_view name, FileNameRules rules = HostFileNameRules());

// "stem (n).ext" for a safe name "stem.ext" (n >= 2), shortened like SafeFileName. A dot
// that starts the name does not start an extension: ".profile" gives ".profile (2)" (a
// safe name never starts with one, but this holds for any name).
std::string NumberedFileName(std::string_view safeName, unsigned n, FileNameRules rules = HostFileNameRules());

}  // namespace brevinor
