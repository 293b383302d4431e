/*
 * Checks whether the bytes at a candidate offset start a sane FILE record and, if so, applies the
 * update sequence in place. CarvedRecordSize only reads the header, so a caller learns how many
 * bytes to take. CarveRecord then checks that exact span and reads what the record says of itself.
 */
#include "scan/RecordCarver.h"

#include <cstring>

#include "volume/RecordLayout.h"
#include "volume/UpdateSequence.h"

namespace brevinor {
namespace {

constexpr std::size_t kUsedSize = 24;       // u32: bytes of the record in use
constexpr std::size_t kAllocatedSize = 28;  // u32: the record's size
constexpr std::size_t kOwnNumber = 44;      // u32: the record's number (NTFS 3.1 on)
constexpr std::size_t kHeaderBytesRead = 48;
// A flag bit outside this mask rejects the candidate.
constexpr std::uint16_t kKnownFlags = 0x000F;

}  // namespace

std::optional<std::uint32_t> CarvedRecordSize(ByteView bytes) {
    if (bytes.size() < kHeaderBytesRead || std::memcmp(bytes.data(), "FILE", 4) != 0) return std::nullopt;
    const std::uint32_t size = ReadU32(bytes, kAllocatedSize);
    if (size != kSmallRecordSize && size != kLargeRecordSize) return std::nullopt;
    const std::uint16_t usaOffset = ReadU16(bytes, layout::kRecordUpdateSequenceOffset);
    const std::uint16_t usaCount = ReadU16(bytes, layout::kRecordUpdateSequenceCount);
    const std::uint16_t firstAttribute = ReadU16(bytes, layout::kRecordFirstAttributeOffset);
    const std::uint32_t used = ReadU32(bytes, kUsedSize);
    const std::uint16_t flags = ReadU16(bytes, layout::kRecordFlags);
    // One slot for the sequence number plus one per stride-sized block: for a 1024-byte record and
    // a 512-byte stride, 3.
    if (usaCount != size / layout::kUpdateSequenceStride + 1) return std::nullopt;
    if (usaOffset < layout::kRecordHeaderSize || usaOffset % 2 != 0) return std::nullopt;
    // The sum is widened to 32 bits so it cannot wrap. For example, an array at 48 with count 3
    // ends at 54, so the first attribute must lie at 56 or later, on an 8-byte boundary.
    if (std::uint32_t{usaOffset} + 2u * usaCount > firstAttribute || firstAttribute % 8 != 0) return std::nullopt;
    // The used bytes hold at least the end marker after the first attribute's offset.
    if (used > size || used < std::uint32_t{firstAttribute} + 4u) return std::nullopt;
    if ((flags & ~kKnownFlags) != 0) return std::nullopt;
    return size;
}

Result<CarvedRecord> CarveRecord(MutableByteView bytes) {
    const std::optional<std::uint32_t> size = CarvedRecordSize(bytes);
    if (!size) return Error::Plain("no sane FILE record header");
    if (bytes.size() != *size) {
        Error error = Error::Plain("record size");
        error.expected = std::to_string(*size) + " bytes";
        error.found = std::to_string(bytes.size());
        return error;
    }
    CarvedRecord record;
    record.size = *size;
    // The own-number field at bytes 44 to 47 exists only when the update sequence array starts at
    // 48 or later, since an older record's array would overlap it.
    if (ReadU16(bytes, layout::kRecordUpdateSequenceOffset) >= kOwnNumber + 4) {
        record.recordNumber = ReadU32(bytes, kOwnNumber);
    }
    // Both fields are read before the fixup, which rewrites only the last two bytes of each block,
    // so the fixup does not change them.
    record.sequence = ReadU16(bytes, layout::kRecordSequenceNumber);
    Result<UpdateSequenceFixup> fixup = ApplyUpdateSequence(bytes, "FILE");
    if (!fixup) return fixup.error();
    record.tornBlocks = std::move(fixup->tornBlocks);
    return record;
}

}  // namespace brevinor
