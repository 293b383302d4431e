// Whether bytes are an NTFS boot sector: the one test of "is this NTFS" shared by the
// file system probe (platform/) and the volume opening (volume/).
#pragma once

#include <cstring>

#include "common/Bytes.h"

namespace brevinor {

// The four bytes at offset 3 are "NTFS", byte for byte. The OEM id there is eight bytes
// ("NTFS" and four blanks); only its first four are compared.
inline bool IsNtfsBootSector(ByteView bootSector) {
    constexpr std::size_t kOemId = 3;
    return FieldFits(bootSector, kOemId, 4) && std::memcmp(bootSector.data() + kOemId, "NTFS", 4) == 0;
}

}  // namespace brevinor
