/*
 * Checks a $DATA attribute's residency byte before wrapping it. For a resident attribute it checks
 * the value; for a non-resident one, the header and run list offset. Each refusal names the field
 * and its offset in the record.
 */
#include "volume/DataAttribute.h"

#include <string>

namespace brevinor {
namespace {

std::optional<DataAttribute> Fail(Error* error, const Attribute& a, std::size_t field, const char* what,
                                  std::string expected, std::string found) {
    // The field offset is made record-relative by adding the attribute's own offset. With no error
    // out-parameter, only the empty result is returned.
    if (error != nullptr) *error = Error{what, a.OffsetInRecord() + field, std::move(expected), std::move(found)};
    return std::nullopt;
}

}  // namespace

std::optional<DataAttribute> DataAttribute::From(const Attribute& a, Error* error) {
    using namespace layout;
    const ByteView bytes = a.Bytes();
    if (!FieldFits(bytes, kAttrNonResident, 1)) {
        return Fail(error, a, kAttrNonResident, "$DATA non-resident flag", "inside the attribute", "past its end");
    }
    const std::uint8_t flag = a.NonResidentFlag();
    if (flag == 0) {
        if (!FieldFits(bytes, kAttrValueOffset, 2)) {
            return Fail(error, a, kAttrValueLength, "resident $DATA header", "6 bytes of value length and offset",
                        std::to_string(bytes.size() > kAttrValueLength ? bytes.size() - kAttrValueLength : 0));
        }
        if (!a.ResidentValueFits()) {
            // Summed in 64 bits so the reported end cannot wrap.
            const std::uint64_t end = std::uint64_t{ReadU16(bytes, kAttrValueOffset)} + ReadU32(bytes, kAttrValueLength);
            return Fail(error, a, kAttrValueLength, "resident $DATA value end",
                        "at most " + std::to_string(bytes.size()), std::to_string(end));
        }
        return DataAttribute(a, true);
    }
    if (flag != 1) return Fail(error, a, kAttrNonResident, "$DATA non-resident flag", "0 or 1", std::to_string(flag));

    const std::size_t headerSize = kAttrNonResidentHeaderSize;
    if (bytes.size() < headerSize) {
        return Fail(error, a, kAttrLength, "non-resident $DATA length", "at least " + std::to_string(headerSize),
                    std::to_string(bytes.size()));
    }
    const std::size_t runs = ReadU16(bytes, kAttrRunListOffset);
    // A run list offset equal to the attribute's size leaves an empty run list, which is allowed.
    if (runs < headerSize || runs > bytes.size()) {
        return Fail(error, a, kAttrRunListOffset, "run list offset",
                    std::to_string(headerSize) + " to " + std::to_string(bytes.size()), std::to_string(runs));
    }
    return DataAttribute(a, false);
}

std::uint64_t DataAttribute::Size() const {
    return resident_ ? ReadU32(attribute_.Bytes(), layout::kAttrValueLength) : RealSize();
}

}  // namespace brevinor
