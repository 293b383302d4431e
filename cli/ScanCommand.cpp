// brevinor-cli scan: placeholder until the scan engine lands.
#include "cli/Commands.h"

namespace brevinor::cli {
void AddScanCommand(CLI::App&, int&) {}
}  // namespace brevinor::cli
