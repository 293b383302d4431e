// A disk image read together with its ddrescue map: the bytes the map says were never read
// from the disk fail to read, as a bad sector of the disk itself would, instead of passing
// the image's zeros off as data. So an MFT record there is unreadable, a file whose bytes
// lie there is recovered incomplete with those ranges missing, and the deep scan carves
// nothing there; AppendKnownUnreadable tells the ranges without a read.
#pragma once

#include <memory>

#include "common/Error.h"
#include "platform/UnreadMap.h"
#include "platform/Volume.h"

namespace brevinor {

// The error text of a read that reaches an unread byte.
inline constexpr const char* kUnreadOnImageText = "not read from the disk: the map file marks it unread";

class UnreadMapVolume final : public VolumeReader {
public:
    UnreadMapVolume(std::unique_ptr<VolumeReader> disk, std::shared_ptr<const UnreadMap> map)
        : disk_(std::move(disk)), map_(std::move(map)) {}

    // Reads up to the first unread byte; nothing at all when offset is unread.
    std::size_t ReadAt(std::uint64_t offset, MutableByteView buffer) override;
    ReadOutcome ReadAtWithReason(std::uint64_t offset, MutableByteView buffer) override;
    std::uint64_t Size() const override { return disk_->Size(); }
    bool SupportsConcurrentReads() const override { return disk_->SupportsConcurrentReads(); }
    void AppendKnownUnreadable(std::uint64_t offset, std::uint64_t length, std::vector<ByteRange>& out) const override {
        map_->AppendUnread(offset, length, out);
    }

private:
    std::unique_ptr<VolumeReader> disk_;
    std::shared_ptr<const UnreadMap> map_;
};

// The disk read through the map, once the map is known to describe all of it.
Result<std::unique_ptr<VolumeReader>> ApplyUnreadMap(std::unique_ptr<VolumeReader> disk,
                                                     std::shared_ptr<const UnreadMap> map);

}  // namespace brevinor
