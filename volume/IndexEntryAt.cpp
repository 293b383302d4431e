#include "volume/IndexEntryAt.h"

#include <algorithm>
#include <cstring>

#include "volume/RecordLayout.h"

namespace brevinor {
namespace {

// Index blocks are at most this long, and start on a 512-byte boundary.
constexpr std::uint64_t kMaxBlock = 64 * 1024;

}  // namespace

std::optional<IndexEntry> FindIndexEntryAt(VolumeReader& volume, std::uint64_t location) {
    const std::uint64_t size = volume.Size();
    if (size != 0 && location >= size) return std::nullopt;
    // The bytes from the furthest block start that could hold location to the furthest end.
    const std::uint64_t first = location / layout::kUpdateSequenceStride * layout::kUpdateSequenceStride;
    const std::uint64_t from = first >= kMaxBlock ? first - kMaxBlock + layout::kUpdateSequenceStride : 0;
    std::uint64_t to = first + kMaxBlock;
    if (size != 0) to = std::min(to, size);
    TDynamicCharArray bytes(static_cast<std::size_t>(to - from));
    bytes.resize(volume.ReadAt(from, bytes));
    // The nearest block start first: a block never lies inside another.
    for (std::uint64_t start = first + layout::kUpdateSequenceStride; start > from;) {
        start -= layout::kUpdateSequenceStride;
        const std::size_t at = static_cast<std::size_t>(start - from);
        if (at + 4 > bytes.size() || std::memcmp(bytes.data() + at, "INDX", 4) != 0) continue;
        const std::size_t count = ReadU16(bytes, at + layout::kRecordUpdateSequenceCount);
        if (count < 2 || location - start >= (count - 1) * layout::kUpdateSequenceStride) return std::nullopt;
        Result<IndexNode> node = FindIndexEntriesInBlock(ByteView(bytes).subspan(at));
        if (!node) return std::nullopt;
        for (const IndexEntry& entry : node->entries) {
            if (start + entry.offset == location) return entry;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace brevinor
