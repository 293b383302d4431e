// --read-timeout SECONDS: how long one read of the volume may take before it is given up
// on and counted as unreadable (platform/TimedReadVolume.h). A block device gets 30 s
// when none is given; an image file gets none (its reads do not hang), unless one is
// given. 0 turns the limit off.
#pragma once

#include <optional>

#include <CLI/CLI.hpp>

#include "platform/VolumeSelection.h"

namespace brevinor::cli {

void AddReadTimeoutOption(CLI::App& command, std::optional<double>& seconds);

// Puts the limit on the opened source's reads.
void ApplyReadTimeout(VolumeSource& source, const std::optional<double>& seconds);

}  // namespace brevinor::cli
