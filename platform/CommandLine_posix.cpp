// The command line over POSIX: argv is the bytes as given.
#include "platform/CommandLine.h"

namespace brevinor {

std::vector<std::string> CommandLineArguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

void UseUtf8StandardStreams() {}

}  // namespace brevinor
