#include "platform/AligningVolume.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace brevinor {
namespace {

constexpr std::uint32_t kFallbackAlignment = 4096;
constexpr std::uint64_t kMaxOffset = std::numeric_limits<std::uint64_t>::max();

bool IsPowerOfTwo(std::uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

}  // namespace

AligningVolume::AligningVolume(std::unique_ptr<VolumeReader> inner, std::uint32_t alignment)
    : inner_(std::move(inner)),
      alignment_(IsPowerOfTwo(alignment) && alignment <= kAligningChunk ? alignment : kFallbackAlignment) {}

AligningVolume::~AligningVolume() {
    if (chunk_ != nullptr) ::operator delete[](chunk_, std::align_val_t{alignment_});
}

std::uint64_t AligningVolume::RoundUp(std::uint64_t offset) const {
    const std::uint64_t rest = offset % alignment_;
    if (rest == 0) return offset;
    // Past the last aligned offset below 2^64 nothing can be read anyway.
    return offset > kMaxOffset - (alignment_ - rest) ? offset - rest : offset + (alignment_ - rest);
}

bool AligningVolume::IsAligned(std::uint64_t offset, MutableByteView buffer) const {
    const auto address = reinterpret_cast<std::uintptr_t>(buffer.data());
    return offset % alignment_ == 0 && buffer.size() % alignment_ == 0 && address % alignment_ == 0;
}

std::size_t AligningVolume::ReadAt(std::uint64_t offset, MutableByteView buffer) {
    return ReadAtWithReason(offset, buffer).bytesRead;
}

ReadOutcome AligningVolume::ReadAtWithReason(std::uint64_t offset, MutableByteView buffer) {
    if (buffer.empty() || IsAligned(offset, buffer)) return inner_->ReadAtWithReason(offset, buffer);
    ReadOutcome outcome;
    if (offset > kMaxOffset - buffer.size()) return outcome;  // no such bytes
    if (chunk_ == nullptr) chunk_ = new (std::align_val_t{alignment_}) std::uint8_t[kAligningChunk];

    const std::uint64_t end = offset + buffer.size();
    std::uint64_t position = offset;  // the next byte the caller wants
    while (position < end) {
        const std::uint64_t chunkStart = position - position % alignment_;
        // The aligned range that covers [position, end), cut to one chunk.
        const std::uint64_t chunkEnd = std::min(RoundUp(end), chunkStart + kAligningChunk);
        if (chunkEnd <= position) break;  // the last partial sector below 2^64
        const auto length = static_cast<std::size_t>(chunkEnd - chunkStart);

        const ReadOutcome read = inner_->ReadAtWithReason(chunkStart, MutableByteView(chunk_, length));
        const std::size_t got = std::min(read.bytesRead, length);
        const std::uint64_t gotEnd = chunkStart + got;
        if (gotEnd > position) {
            const auto count = static_cast<std::size_t>(std::min(gotEnd, end) - position);
            std::memcpy(buffer.data() + (position - offset), chunk_ + (position - chunkStart), count);
            position += count;
            outcome.bytesRead += count;
        }
        if (got < length) {  // an error or the volume's end: the caller sees where it stopped
            if (position < end) {
                outcome.errorCode = read.errorCode;
                outcome.errorText = read.errorText;
            }
            break;
        }
    }
    return outcome;
}

}  // namespace brevinor
