// brevinor-cli recover: placeholder until the recovery lands.
#include "cli/Commands.h"

namespace brevinor::cli {
void AddRecoverCommand(CLI::App&, int&) {}
}  // namespace brevinor::cli
