// The MFT's own record (record 0): read, fix up, check, size the MFT and map record
// numbers to where they really lie on the volume through the MFT's own data runs.
#pragma once

#include <cstdint>
#include <optional>

#include "common/Bytes.h"
#include "common/Reporter.h"
#include "platform/Volume.h"
#include "volume/BootSector.h"
#include "volume/MftMap.h"

namespace brevinor {

struct MftInfo {
    TDynamicCharArray record;         // record 0 after the fixup
    TDynamicCharArray dataAttribute;  // its $DATA attribute
    std::uint16_t attributeFlags = 0;
    std::int64_t startingVcn = 0;
    std::int64_t lastVcn = 0;
    MftMap map;
};

// Reads the MFT's own record at geometry.MftByteOffset, fixes it up, refuses a sparse,
// encrypted or compressed MFT, sets MftSizeClusters (last VCN - starting VCN + 1) and
// RecordCount in geometry, reports them, and maps the MFT's runs. Every stop is logged
// and shown; nothing is returned then and geometry keeps its MFT fields.
std::optional<MftInfo> ReadMftOwnRecord(VolumeReader& volume, VolumeGeometry& geometry, Reporter& reporter);

}  // namespace brevinor
