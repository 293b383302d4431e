// The block tables of the containers whose library would open a damaged one and then fail
// every read through it without saying why (QCOW2's L1 table, the block allocation tables
// of VHD and VHDX): each entry in use must point inside the file. Checked once when the
// image is opened, reading only the tables (a few KiB for most disks), so that a damaged
// image is refused in its own terms rather than read as a disk of unreadable sectors.
//
// Only what the tables say is judged; a header these checks do not understand is left to
// the library, which knows the format's variants and says what is wrong with them.
#pragma once

#include <string>

#include "platform/DiskImage.h"
#include "platform/Volume.h"

namespace brevinor {

// Empty when every table entry in use points inside file (the container's own file, read
// raw); else what is wrong, e.g. "L1 table entry 3 points past the end of the file
// (offset 268435456, file size 6750208)". Formats without such a table pass.
std::string BlockTableProblem(VolumeReader& file, ImageFormat format);

}  // namespace brevinor
