// What the command-line tool needs to know about the terminal it writes to.
#pragma once

#include <cstddef>
#include <cstdio>

namespace brevinor {

// True when stream is connected to a terminal (not a file or a pipe).
bool IsTerminal(std::FILE* stream);

// The width of the terminal stream is connected to, in columns; 0 when unknown.
std::size_t TerminalColumns(std::FILE* stream);

}  // namespace brevinor
