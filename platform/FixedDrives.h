// The list of fixed drives the desktop program offers for a scan.
//
// On Linux a drive is a block device: every partition of a non-removable disk, and every
// non-removable disk that has no partitions. Virtual devices without a medium behind them
// (loop, RAM and compressed-RAM disks, device-mapper targets) and empty devices are left
// out, as are removable and optical drives.
#pragma once

#include <string>
#include <vector>

namespace brevinor {

// The device paths (devDir + "/" + name), in alphabetical order. sysClassBlock is the
// folder that lists the block devices; it is a parameter so tests can hand in a copy.
std::vector<std::string> ListFixedDrives(const std::string& sysClassBlock = "/sys/class/block",
                                         const std::string& devDir = "/dev");

}  // namespace brevinor
