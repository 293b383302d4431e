// The warning line and box of one torn block of a record (a 512-byte block whose end did
// not hold the update sequence number), as the scan and the recovery tell it.
#pragma once

#include <cstddef>

#include "app/WindowReporter.h"

namespace brevinor::app {

void ReportTornBlock(std::size_t block, WindowReporter& reporter);

}  // namespace brevinor::app
