// The MFT's own record (record 0): read, fix up, check, size the MFT and map record
// numbers to where they really lie on the volume through the MFT's own data runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/Bytes.h"
#include "common/Reporter.h"
#include "platform/Volume.h"
#include "volume/BootSector.h"

namespace brevinor {

// One stretch of the MFT on the volume.
struct MftExtent {
    std::uint64_t mftOffset = 0;     // byte position within the MFT
    std::uint64_t volumeOffset = 0;  // byte position on the volume
    std::uint64_t length = 0;        // bytes
    bool sparse = false;             // no clusters on the volume
};

class MftMap {
public:
    MftMap() = default;
    explicit MftMap(std::vector<MftExtent> extents) : extents_(std::move(extents)) {}

    // The volume offset of the first byte of record n, or nothing when that byte lies in a
    // sparse run or beyond the mapped runs.
    std::optional<std::uint64_t> RecordLocation(std::uint64_t recordNumber, std::uint32_t bytesPerRecord) const;
    // The extent holding MFT byte position p, or null.
    const MftExtent* ExtentAt(std::uint64_t mftOffset) const;
    const std::vector<MftExtent>& Extents() const { return extents_; }

private:
    std::vector<MftExtent> extents_;
};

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
