// Reads one MFT record by number through the MFT's map and fixes it up: how the recovery
// and the scan reach a file's extension records.
#pragma once

#include <cstdint>

#include "common/Bytes.h"
#include "common/Error.h"
#include "platform/Volume.h"
#include "volume/MftMap.h"

namespace brevinor {

class MftRecordReader {
public:
    MftRecordReader(VolumeReader& volume, const MftMap& map, std::uint32_t recordSize)
        : volume_(volume), map_(map), recordSize_(recordSize) {}

    // Reads record n into buffer (resized to the record size) and fixes it up. The error
    // says why when the record lies outside the MFT's runs, cannot be read whole or fails
    // its fixup; the buffer then holds nothing usable.
    Result<void> Read(std::uint64_t recordNumber, TDynamicCharArray& buffer) const;

    std::uint32_t RecordSize() const { return recordSize_; }

private:
    VolumeReader& volume_;
    const MftMap& map_;
    std::uint32_t recordSize_;
};

}  // namespace brevinor
