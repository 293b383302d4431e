// Text read from a disk (names, folder paths, labels, stream names), made safe to print on
// a terminal: nothing in it can move the cursor, change colours, end the line or reorder
// what follows it on the screen.
#pragma once

#include <string>
#include <string_view>

namespace brevinor::cli {

// Escapes what a terminal would act on and leaves every other character as it is:
// newline, carriage return, tab and the backslash as \n, \r, \t and \\; other C0 controls
// and DEL as \xNN; C1 controls and the bidirectional controls (U+200E, U+200F,
// U+202A-U+202E, U+2066-U+2069) as \uNNNN; and each byte that is not part of valid UTF-8
// as \xNN.
std::string TerminalSafe(std::string_view text);

}  // namespace brevinor::cli
