#include "volume/MftMap.h"

#include <algorithm>

#include "common/CheckedMath.h"

namespace brevinor {

const MftExtent* MftMap::ExtentAt(std::uint64_t mftOffset) const {
    auto it = std::upper_bound(extents_.begin(), extents_.end(), mftOffset,
                               [](std::uint64_t p, const MftExtent& e) { return p < e.streamOffset; });
    if (it == extents_.begin()) return nullptr;
    --it;
    return mftOffset - it->streamOffset < it->length ? &*it : nullptr;
}

std::optional<std::uint64_t> MftMap::RecordLocation(std::uint64_t recordNumber, std::uint32_t bytesPerRecord) const {
    std::uint64_t position = 0;
    if (!CheckedMul(recordNumber, std::uint64_t{bytesPerRecord}, position)) return std::nullopt;
    const MftExtent* e = ExtentAt(position);
    if (e == nullptr || e->sparse) return std::nullopt;
    return e->volumeOffset + (position - e->streamOffset);
}

std::optional<std::uint64_t> MftMap::RecordNumberAt(std::uint64_t volumeOffset, std::uint32_t bytesPerRecord) const {
    for (const MftExtent& e : extents_) {
        if (e.sparse || volumeOffset < e.volumeOffset || volumeOffset - e.volumeOffset >= e.length) continue;
        const std::uint64_t position = e.streamOffset + (volumeOffset - e.volumeOffset);
        if (bytesPerRecord == 0 || position % bytesPerRecord != 0) return std::nullopt;
        return position / bytesPerRecord;
    }
    return std::nullopt;
}

}  // namespace brevinor
