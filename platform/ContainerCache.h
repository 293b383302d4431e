// The last container opened, kept open and shared.
//
// Opening a container reads its tables (for a large E01 its chunk table: tens of
// milliseconds), and one command opens the same image several times: to choose the
// partition, in the opening phase, for the label. A later open of the same image, whose
// files are all unchanged since (same device, inode, size and modification time), shares
// the container already open instead of reading it again. The shared reader serialises
// its reads, so the sharers may use it from different threads.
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
