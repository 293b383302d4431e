#include "volume/UpdateSequence.h"

#include <cstring>

#include "volume/RecordLayout.h"

namespace brevinor {
namespace {

constexpr const char* kInvalidRecordPrefix = "Unable to Fixup the Update Sequence : Invalid Record Data : ";

[[noreturn]] void ThrowInvalid(const std::string& detail) { throw RecordError(kInvalidRecordPrefix + detail); }

}  // namespace

void FixupUpdateSequence(MutableByteView record, Reporter& reporter) {
    using namespace layout;
    const ByteView bytes(record);
    if (!FieldFits(bytes, kRecordSignature, 4) || std::memcmp(record.data(), "FILE", 4) != 0) {
        throw RecordError(kNoFileIdentifierMessage);
    }
    if (!FieldFits(bytes, kRecordUpdateSequenceCount, 2)) ThrowInvalid("Record too short for its header");

    const std::size_t arrayOffset = ReadU16(bytes, kRecordUpdateSequenceOffset);
    const std::size_t count = ReadU16(bytes, kRecordUpdateSequenceCount);
    if (count <= 1) return;
    if (!FieldFits(bytes, arrayOffset, 2 * count)) ThrowInvalid("Update Sequence Array outside the record");
    if ((count - 1) * kUpdateSequenceStride > record.size()) ThrowInvalid("Update Sequence beyond the record end");

    const std::uint8_t number0 = record[arrayOffset];
    const std::uint8_t number1 = record[arrayOffset + 1];
    for (std::size_t i = 1; i < count; ++i) {
        const std::size_t end = i * kUpdateSequenceStride;
        if (record[end - 2] != number0 || record[end - 1] != number1) {
            const std::string n = std::to_string(i);
            reporter.Log("Warning : Invalid Data Record : The sector #" + n + " may be corrupted!", LogColour::Maroon);
            reporter.ShowBox(BoxKind::Warning, "Warning",
                             "Warning : Invalid Data Record : Sector #" + n + " may be corrupted!\r\nClick OK to continue.");
        }
        record[end - 2] = record[arrayOffset + 2 * i];
        record[end - 1] = record[arrayOffset + 2 * i + 1];
    }
}

}  // namespace brevinor
