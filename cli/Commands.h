// The subcommands of brevinor-cli. Each registers itself on the app and sets the exit
// status through the shared result: 0 success, 1 an error (one line on stderr).
#pragma once

#include <string>

#include <CLI/CLI.hpp>

namespace brevinor::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitError = 1;
inline constexpr int kExitUsage = 2;
// Finished, but something is incomplete or was lost; the lines on stderr say what.
inline constexpr int kExitIncomplete = 3;

void AddInfoCommand(CLI::App& app, int& exitStatus);
void AddScanCommand(CLI::App& app, int& exitStatus);
void AddRecoverCommand(CLI::App& app, int& exitStatus);
void AddPartitionsCommand(CLI::App& app, int& exitStatus);

// "brevinor-cli VERSION" and the disk image formats this build reads and lacks.
std::string VersionText();

}  // namespace brevinor::cli
