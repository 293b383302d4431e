// Runs brevinor-cli as a program and captures its exit status and output.
#pragma once

#include <string>
#include <vector>

namespace brevinor::test {

struct CliRun {
    int status = -1;  // the exit status, -1 when it did not exit normally
    std::string out;
    std::string err;
};

CliRun RunCli(const std::vector<std::string>& args);

// A shell word for text, quoted so the shell passes it unchanged.
std::string ShellQuote(const std::string& text);

}  // namespace brevinor::test
