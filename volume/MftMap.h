// Where each MFT record lies on the volume: the MFT's own $DATA extents, in MFT order.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "volume/DataRuns.h"

namespace brevinor {

// One stretch of the MFT on the volume; streamOffset is the byte position within the MFT.
using MftExtent = Extent;

class MftMap {
public:
    MftMap() = default;
    explicit MftMap(std::vector<MftExtent> extents) : extents_(std::move(extents)) {}

    // The volume offset of the first byte of record n, or nothing when that byte lies in a
    // sparse run or beyond the mapped runs.
    std::optional<std::uint64_t> RecordLocation(std::uint64_t recordNumber, std::uint32_t bytesPerRecord) const;
    // The number of the record whose first byte lies at volumeOffset, or nothing.
    std::optional<std::uint64_t> RecordNumberAt(std::uint64_t volumeOffset, std::uint32_t bytesPerRecord) const;
    // The extent holding MFT byte position p, or null.
    const MftExtent* ExtentAt(std::uint64_t mftOffset) const;
    const std::vector<MftExtent>& Extents() const { return extents_; }
    // The MFT bytes the extents cover, from 0 to the end of the last one.
    std::uint64_t MappedBytes() const { return extents_.empty() ? 0 : extents_.back().streamOffset + extents_.back().length; }

private:
    std::vector<MftExtent> extents_;
};

}  // namespace brevinor
