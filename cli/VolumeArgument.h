// The VOLUME argument of info, scan and recover: a device or image, "PATH@N" for its
// partition N, or PATH with --partition N. It is parsed and opened once; the command works
// on what was opened.
//
// Named without a partition, a disk whose partition table holds exactly one NTFS partition
// stands for that partition, and one line on stderr says so. A disk with several NTFS
// partitions needs one named: the command lists them and ends with exit status 2, as for
// any incomplete command line (nothing is wrong with the disk). A partitioned disk with no
// NTFS partition ends with status 1. Anything else (a plain volume, a name that does not
// open) is passed on, for the opening phase to read or report.
#pragma once

#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "platform/VolumeSelection.h"

namespace brevinor::cli {

// Adds --partition N to a command.
void AddPartitionOption(CLI::App& command, std::optional<unsigned>& partition);

// The volume the command works on, opened (or not, with the reason) under the name it goes
// by from now on ("PATH@N" for a partition); nothing after printing why not and setting
// exitStatus.
std::optional<VolumeSource> OpenVolumeArgument(const std::string& volume, std::optional<unsigned> partition,
                                               int& exitStatus);

}  // namespace brevinor::cli
