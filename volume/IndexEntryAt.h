// Whether a byte offset on the volume is where a folder index entry lies: the location an
// index row of the scan gives. Such a row names a file whose record is gone, so there is
// nothing to recover there; the recovery asks this to say so instead of failing to find
// a file record.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/Volume.h"
#include "volume/IndexRecord.h"

namespace brevinor {

// The entry (live or in the slack) of the INDX block around location that starts at
// location, or nothing when no index block holds one there.
std::optional<IndexEntry> FindIndexEntryAt(VolumeReader& volume, std::uint64_t location);

}  // namespace brevinor
