/*
 * Undoes the update sequence protection of a FILE or INDX structure in its own bytes. Every bound
 * is checked before the first write, so a failure leaves the record as it was. A block end that
 * did not hold the sequence number is still restored, but it is listed as torn.
 */
#include "volume/UpdateSequence.h"

#include <cstring>

#include "volume/RecordLayout.h"

namespace brevinor {
namespace {

constexpr const char* kInvalidRecordPrefix = "Unable to Fixup the Update Sequence : Invalid Record Data : ";

Error Invalid(const char* detail) { return Error::Plain(kInvalidRecordPrefix + std::string(detail)); }

}  // namespace

Result<UpdateSequenceFixup> ApplyUpdateSequence(MutableByteView record, std::string_view signature) {
    using namespace layout;
    const ByteView bytes(record);
    if (signature.size() != 4 || !FieldFits(bytes, kRecordSignature, 4) ||
        std::memcmp(record.data(), signature.data(), 4) != 0) {
        if (signature == "FILE") return Error::Plain(kNoFileIdentifierMessage);
        return Invalid("No identifier found");
    }
    if (!FieldFits(bytes, kRecordUpdateSequenceCount, 2)) return Invalid("Record too short for its header");

    const std::size_t arrayOffset = ReadU16(bytes, kRecordUpdateSequenceOffset);
    const std::size_t count = ReadU16(bytes, kRecordUpdateSequenceCount);
    // A count of 0 or 1 names no block, so there is nothing to restore and no block is listed.
    if (count <= 1) return UpdateSequenceFixup{};
    if (!FieldFits(bytes, arrayOffset, 2 * count)) return Invalid("Update Sequence Array outside the record");
    // Example: a 1024-byte record with count 3 has block ends at 512 and 1024, both inside it;
    // count 4 would reach 1536 and fail.
    if ((count - 1) * kUpdateSequenceStride > record.size()) return Invalid("Update Sequence beyond the record end");

    UpdateSequenceFixup outcome;
    const std::uint8_t number0 = record[arrayOffset];
    const std::uint8_t number1 = record[arrayOffset + 1];
    for (std::size_t i = 1; i < count; ++i) {
        const std::size_t end = i * kUpdateSequenceStride;
        if (record[end - 2] != number0 || record[end - 1] != number1) outcome.tornBlocks.push_back(i);
        // Array entry i, after the sequence number in entry 0, holds the bytes that belong at the
        // end of block i.
        record[end - 2] = record[arrayOffset + 2 * i];
        record[end - 1] = record[arrayOffset + 2 * i + 1];
    }
    return outcome;
}

}  // namespace brevinor
