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
// Stopped by Ctrl-C, what was found until then written: 128 + SIGINT, the status a shell
// gives a program Ctrl-C ended, so scripts take it for the interrupt it was and not for
// a finished run that lost data (3).
inline constexpr int kExitInterrupted = 130;
// "stopped by Ctrl-C: the files found until then are listed"
inline constexpr const char* kStoppedListingText = "stopped by Ctrl-C: the files found until then are listed";

void AddInfoCommand(CLI::App& app, int& exitStatus);
void AddScanCommand(CLI::App& app, int& exitStatus);
void AddRecoverCommand(CLI::App& app, int& exitStatus);
void AddPartitionsCommand(CLI::App& app, int& exitStatus);
void AddSnapshotsCommand(CLI::App& app, int& exitStatus);

// "brevinor-cli VERSION" and the disk image formats this build reads and lacks.
std::string VersionText();

}  // namespace brevinor::cli
