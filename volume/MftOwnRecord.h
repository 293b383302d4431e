// The MFT's own record (record 0): read, fix up, check, size the MFT and map record
// numbers to where they really lie on the volume through the MFT's own data runs.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/Bytes.h"
#include "common/Error.h"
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
    std::int64_t sizeClusters = 0;  // last VCN - starting VCN + 1
    std::int64_t sizeBytes = 0;
    std::int32_t recordCount = 0;   // records the MFT's size holds (at most INT32_MAX)

    // Puts the MFT's size and record count into geometry.
    void ApplyTo(VolumeGeometry& geometry) const {
        geometry.MftSizeClusters = sizeClusters;
        geometry.RecordCount = recordCount;
    }
};

// How far the reading of record 0 got, and the bytes it saw on the way, also when it
// stopped: what a debug log and its dumps show.
struct MftRecordTrace {
    TDynamicCharArray raw;              // the record as read, before the fixup
    std::size_t bytesRead = 0;
    bool fixedUp = false;
    std::vector<std::size_t> tornBlocks;  // 512-byte blocks (from 1) put back all the same
    TDynamicCharArray record;           // after the fixup, when fixedUp
    TDynamicCharArray dataAttribute;    // its unnamed $DATA; empty when it has none
    bool dataFound = false;
    bool refusedForFlags = false;       // the $DATA is sparse, encrypted or compressed
};

// Reads the MFT's own record at geometry.MftByteOffset, fixes it up, refuses a sparse,
// encrypted or compressed MFT, sizes the MFT and maps its runs (with the extents record
// 0's attribute list names). The error says why record 0 cannot be used. Reads only;
// trace, when given, is filled as far as the reading got.
Result<MftInfo> ReadMftOwnRecord(VolumeReader& volume, const VolumeGeometry& geometry, MftRecordTrace* trace = nullptr);

}  // namespace brevinor
