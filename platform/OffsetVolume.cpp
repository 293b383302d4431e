/*
 * Implements the window reader. Each read clamps its length to the bytes left in the window, adds
 * the window's start to the offset and passes the read to the disk's reader. Unreadable ranges
 * come back shifted to window offsets.
 */
#include "platform/OffsetVolume.h"

#include <algorithm>

namespace brevinor {

std::unique_ptr<OffsetVolume> OffsetVolume::Make(std::unique_ptr<VolumeReader> disk, std::uint64_t offset,
                                                 std::uint64_t size) {
    std::uint64_t end = 0;
    // A null disk, or a window end past 2^64, gives null, so offset_ + offset in the reads below
    // cannot wrap.
    if (disk == nullptr || __builtin_add_overflow(offset, size, &end)) return nullptr;
    return std::unique_ptr<OffsetVolume>(new OffsetVolume(std::move(disk), offset, size));
}

std::size_t OffsetVolume::ReadAt(std::uint64_t offset, MutableByteView buffer) {
    if (offset >= size_) return 0;
    const std::uint64_t inside = size_ - offset;
    // Example: with size_ 1000, offset 900 and a 4096-byte buffer, count is 100, so the disk is
    // asked only for [offset_ + 900, offset_ + 1000).
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), inside));
    // offset < size_ and offset_ + size_ does not overflow (checked in Make).
    return std::min(disk_->ReadAt(offset_ + offset, buffer.first(count)), count);
}

ReadOutcome OffsetVolume::ReadAtWithReason(std::uint64_t offset, MutableByteView buffer) {
    if (offset >= size_) return {};
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size_ - offset));
    ReadOutcome outcome = disk_->ReadAtWithReason(offset_ + offset, buffer.first(count));
    outcome.bytesRead = std::min(outcome.bytesRead, count);
    return outcome;
}

void OffsetVolume::AppendKnownUnreadable(std::uint64_t offset, std::uint64_t length, std::vector<ByteRange>& out) const {
    if (offset >= size_) return;
    const std::uint64_t inside = std::min(length, size_ - offset);
    const std::size_t first = out.size();
    disk_->AppendKnownUnreadable(offset_ + offset, inside, out);
    // Only the entries this call appended are shifted; entries already in out keep their offsets.
    for (std::size_t i = first; i < out.size(); ++i) out[i].offset -= offset_;
}

}  // namespace brevinor
