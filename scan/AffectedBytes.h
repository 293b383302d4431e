// Which listed files have data in unreadable areas, and where: for a user deciding what
// to retry with ddrescue. A file's data stream is located again from its record (the live
// MFT's, with its extension records, or the carved one at its location); its bytes that
// the volume knows to be unreadable (an image's map file marks them unread) are found
// without a read, or, on a volume that knows nothing of the kind, by reading them and
// keeping what fails (platform/ReadAround.h).
#pragma once

#include <cstdint>
#include <vector>

#include "common/Bytes.h"
#include "platform/Volume.h"
#include "scan/Condition.h"
#include "scan/FoundFile.h"
#include "volume/BootSector.h"
#include "volume/MftRecordReader.h"

namespace brevinor {

class AffectedBytesFinder {
public:
    // readToFind: read every byte of a file's data to find the unreadable ones (on a
    // failing device); otherwise only what the volume knows counts.
    AffectedBytesFinder(VolumeReader& volume, const VolumeGeometry& geometry, const MftMap& mft, bool readToFind);

    // The file's data bytes and the unreadable ones among them (volume offsets, in the
    // stream's order). False when its data cannot be located: a row only a folder index
    // names, a record that no longer reads, resident data (which lies in its record).
    bool Find(const FoundFile& file, StreamUnreadBytes& out);

private:
    void ReadToFind(StreamUnreadBytes& out);

    VolumeReader& volume_;
    const VolumeGeometry& geometry_;
    MftRecordReader records_;
    bool readToFind_;
    TDynamicCharArray record_;
    TDynamicCharArray scratch_;
    StreamClusters stream_;
};

// Ranges sorted by offset, overlapping or touching ones merged.
std::vector<ByteRange> MergedByteRanges(std::vector<ByteRange> ranges);

}  // namespace brevinor
