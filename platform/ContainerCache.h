// The last container opened, kept open and shared.
//
// Opening a container reads its tables (for a large E01 its chunk table: tens of
// milliseconds). A command opens its volume once (VolumeSource), but the window still
// opens one image in several steps: its start-up lists an image's partitions and then
// reads each one's facts, and the recovery of several files checks the output's place by
// the volume's name. A later open of the same image, whose files are all unchanged since
// (same size and modification time), shares the container already open instead of
// reading it again. The shared reader serialises its reads, so the sharers may use it from
// different threads.
#pragma once

#include <optional>
#include <string>

#include "platform/DiskImage.h"

namespace brevinor {

// The image at path as it was last opened, when it is still the same.
std::optional<OpenDiskResult> FindOpenContainer(const std::string& path);

// Keeps opened (a container just opened from path) for later opens; opened.disk becomes
// a shared view of it.
void KeepOpenContainer(const std::string& path, OpenDiskResult& opened);

}  // namespace brevinor
