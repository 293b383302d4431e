#include "volume/MftRecordReader.h"

#include <algorithm>

#include "common/CheckedMath.h"
#include "volume/UpdateSequence.h"

namespace brevinor {

Result<void> MftRecordReader::Read(std::uint64_t recordNumber, TDynamicCharArray& buffer) const {
    buffer.assign(recordSize_, 0);
    std::uint64_t position = 0;
    if (!CheckedMul(recordNumber, std::uint64_t{recordSize_}, position)) return Error::Plain("record number beyond the MFT");
    // A record may straddle two extents of the MFT.
    std::size_t done = 0;
    while (done < buffer.size()) {
        const MftExtent* e = map_.ExtentAt(position + done);
        if (e == nullptr || e->sparse) return Error::Plain("record " + std::to_string(recordNumber) + " lies outside the MFT's data runs");
        const std::uint64_t inExtent = position + done - e->streamOffset;
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(e->length - inExtent, buffer.size() - done));
        const MutableByteView target(buffer.data() + done, piece);
        if (ReadVolumeAt(volume_, e->volumeOffset + inExtent, target) != piece) {
            return Error::Plain("record " + std::to_string(recordNumber) + " could not be read");
        }
        done += piece;
    }
    const Result<UpdateSequenceFixup> fixup = ApplyUpdateSequence(buffer, "FILE");
    if (!fixup) return Error::Plain("record " + std::to_string(recordNumber) + ": " + fixup.error().Message());
    return {};
}

}  // namespace brevinor
