/*
 * Lets the disk read only up to the first byte the map marks unread, and turns a read that stops
 * at such a byte into an EIO failure with the map's reason.
 */
#include "platform/UnreadMapVolume.h"

#include <algorithm>
#include <cerrno>

#include "platform/MapFile.h"

namespace brevinor {

std::size_t UnreadMapVolume::ReadAt(std::uint64_t offset, MutableByteView buffer) {
    const auto readable = static_cast<std::size_t>(map_->ReadRun(offset, buffer.size()));
    if (readable == 0) return 0;
    return std::min(disk_->ReadAt(offset, buffer.first(readable)), readable);
}

ReadOutcome UnreadMapVolume::ReadAtWithReason(std::uint64_t offset, MutableByteView buffer) {
    const auto readable = static_cast<std::size_t>(map_->ReadRun(offset, buffer.size()));
    // A run that covers the whole buffer needs no clipping, so the disk's own outcome stands.
    if (readable == buffer.size()) return disk_->ReadAtWithReason(offset, buffer);
    ReadOutcome outcome;
    if (readable != 0) {
        outcome = disk_->ReadAtWithReason(offset, buffer.first(readable));
        if (outcome.bytesRead < readable) return outcome;  // the image itself failed first
    }
    // Past the disk's end a read is short without an error, as any reader's.
    if (Size() != 0 && offset + readable >= Size()) return outcome;
    outcome.errorCode = EIO;
    outcome.errorText = kUnreadOnImageText;
    return outcome;
}

Result<std::unique_ptr<VolumeReader>> ApplyUnreadMap(std::unique_ptr<VolumeReader> disk,
                                                     std::shared_ptr<const UnreadMap> map) {
    if (const Result<void> covers = CheckMapCoversDisk(*map, disk->Size()); !covers) return covers.error();
    return std::unique_ptr<VolumeReader>(std::make_unique<UnreadMapVolume>(std::move(disk), std::move(map)));
}

}  // namespace brevinor
