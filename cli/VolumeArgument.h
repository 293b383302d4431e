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
//
// VOLUME@vssN, or --snapshot N, reads the volume's shadow copy N instead (after a partition:
// IMAGE@2@vss1); `brevinor-cli snapshots VOLUME` lists them.
//
// --map MAPFILE names the ddrescue map file of the image (platform/MapFile.h): the disk is
// read through it, so that what ddrescue never read counts as unreadable. A map that does
// not parse, or does not describe the whole image, ends the command with status 1.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "platform/VolumeSelection.h"

namespace brevinor::cli {

// Adds --partition N to a command.
void AddPartitionOption(CLI::App& command, std::optional<unsigned>& partition);

// Adds --snapshot N to a command.
void AddSnapshotOption(CLI::App& command, std::optional<unsigned>& snapshot);

// Adds --map MAPFILE to a command.
void AddMapOption(CLI::App& command, std::string& mapFile);

// The map file read (null when none was named); nothing after printing why it cannot be
// used and setting exitStatus.
std::optional<std::shared_ptr<const UnreadMap>> LoadMapArgument(const std::string& mapFile, int& exitStatus);

// The volume the command works on, opened (or not, with the reason) under the name it goes
// by from now on ("PATH@N" for a partition, "...@vssN" for a snapshot), read through the map
// file when one is named; nothing after printing why not and setting exitStatus.
std::optional<VolumeSource> OpenVolumeArgument(const std::string& volume, std::optional<unsigned> partition,
                                               const std::string& mapFile, int& exitStatus,
                                               std::optional<unsigned> snapshot = std::nullopt);

}  // namespace brevinor::cli
