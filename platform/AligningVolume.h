// A reader for volumes that accept only aligned reads.
//
// A raw Windows volume (\\.\C:) is read without the system's cache: every read must start
// and end on a sector boundary and land in memory aligned to the sector size. The core
// reads at any offset and length (a 1024-byte record at an odd position, a boot sector,
// single bytes), so AligningVolume sits between the two: an aligned read into aligned
// memory goes straight through, anything else is read as the aligned range that covers it
// into a buffer of its own (at most kAligningChunk bytes at a time) and the asked-for part
// is copied out. Short reads and their reasons pass through unchanged, counted in the
// caller's bytes. Platform-neutral, so it is tested on any system.
#pragma once

#include <cstdint>
#include <memory>

#include "common/Bytes.h"
#include "platform/Volume.h"

namespace brevinor {

// The largest read made through the aligning buffer.
inline constexpr std::size_t kAligningChunk = 1 << 20;

class AligningVolume final : public VolumeReader {
public:
    // alignment: the sector size, a power of two from 1 to kAligningChunk; anything else is
    // taken as 4096, which suits every sector size in use.
    AligningVolume(std::unique_ptr<VolumeReader> inner, std::uint32_t alignment);
    ~AligningVolume() override;
    AligningVolume(const AligningVolume&) = delete;
    AligningVolume& operator=(const AligningVolume&) = delete;

    std::size_t ReadAt(std::uint64_t offset, MutableByteView buffer) override;
    ReadOutcome ReadAtWithReason(std::uint64_t offset, MutableByteView buffer) override;
    std::uint64_t Size() const override { return inner_->Size(); }

    std::uint32_t Alignment() const { return alignment_; }

private:
    bool IsAligned(std::uint64_t offset, MutableByteView buffer) const;
    std::uint64_t RoundUp(std::uint64_t offset) const;

    std::unique_ptr<VolumeReader> inner_;
    std::uint32_t alignment_;
    std::uint8_t* chunk_ = nullptr;  // kAligningChunk bytes aligned to alignment_, made on first use
};

}  // namespace brevinor
