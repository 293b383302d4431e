// A window onto another volume: a partition of a disk, read through the disk's reader.
//
// Offset 0 of the window is `offset` on the disk; the window holds `size` bytes, and no
// read ever reaches the disk outside [offset, offset + size). The window owns the disk's
// reader. A window whose end would overflow 64 bits cannot be made (Make gives null).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/Volume.h"

namespace brevinor {

class OffsetVolume final : public VolumeReader {
public:
    static std::unique_ptr<OffsetVolume> Make(std::unique_ptr<VolumeReader> disk, std::uint64_t offset,
                                              std::uint64_t size);

    std::size_t ReadAt(std::uint64_t offset, MutableByteView buffer) override;
    // The disk's reason for a short read inside the window.
    ReadOutcome ReadAtWithReason(std::uint64_t offset, MutableByteView buffer) override;
    std::uint64_t Size() const override { return size_; }
    bool SupportsConcurrentReads() const override { return disk_->SupportsConcurrentReads(); }
    // The disk's unreadable ranges inside the window, in the window's offsets.
    void AppendKnownUnreadable(std::uint64_t offset, std::uint64_t length, std::vector<ByteRange>& out) const override;

private:
    OffsetVolume(std::unique_ptr<VolumeReader> disk, std::uint64_t offset, std::uint64_t size)
        : disk_(std::move(disk)), offset_(offset), size_(size) {}

    std::unique_ptr<VolumeReader> disk_;
    std::uint64_t offset_;
    std::uint64_t size_;
};

}  // namespace brevinor
