// The command line and the standard streams of a console program, in UTF-8.
//
// Inside the program every text is UTF-8. On Linux the arguments and the streams are bytes
// already; on Windows the narrow argv is in the ANSI code page, which cannot hold every
// name, so the arguments are read as UTF-16 from the system, and the console is told that
// the program writes UTF-8.
#pragma once

#include <string>
#include <vector>

namespace brevinor {

// The program's arguments in UTF-8, the program's name first. argc and argv are main's.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Makes stdout and stderr carry the program's UTF-8 bytes as they are: on Windows the
// console shows them as UTF-8 and "\n" is not turned into "\r\n", so a listing written to
// a file has the same bytes on every system.
void UseUtf8StandardStreams();

}  // namespace brevinor
