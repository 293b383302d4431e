/*
 * Reads an attribute's header fields, name and resident value through clamped slices, and holds
 * AttributeWalk's out-of-line stops, which record why and where a walk ended. FindAttribute and
 * its copying twin search a record with that walk.
 */
#include "volume/Attribute.h"

#include <cstring>
#include <string>

#include "volume/FileName.h"

namespace brevinor {

ByteView Attribute::NameUtf16() const {
    // The name length counts UTF-16 units, so 3 units cover 6 bytes from the name offset; the
    // slice is cut to the attribute.
    const std::size_t units = ReadU8(bytes_, layout::kAttrNameLength);
    if (units == 0) return {};
    return SliceClamped(bytes_, ReadU16(bytes_, layout::kAttrNameOffset), 2 * units);
}

ByteView Attribute::ResidentValue() const {
    return SliceClamped(bytes_, ReadU16(bytes_, layout::kAttrValueOffset), ReadU32(bytes_, layout::kAttrValueLength));
}

bool Attribute::ResidentValueFits() const {
    // First checks that the two-byte offset field itself lies inside the attribute, then that
    // offset plus value length do.
    return FieldFits(bytes_, layout::kAttrValueOffset, 2) &&
           FieldFits(bytes_, ReadU16(bytes_, layout::kAttrValueOffset), ReadU32(bytes_, layout::kAttrValueLength));
}

void AttributeWalk::Stop(const char* what, std::string expected, std::string found) {
    done_ = true;
    damage_ = Error{what, position_, std::move(expected), std::move(found)};
}

std::optional<Attribute> AttributeWalk::StopShort() {
    using namespace layout;
    if (!FieldFits(record_, position_, 4)) {
        Stop("attribute header", "inside the record", "past its end");
    } else if (ReadU32(record_, position_ + kAttrType) == kTypeEnd) {
        done_ = true;
    } else {
        Stop("attribute length", "inside the record", "past its end");
    }
    return std::nullopt;
}

std::optional<Attribute> AttributeWalk::StopAtLength(std::uint32_t length) {
    Stop("attribute length", "at least 16", std::to_string(length));
    return std::nullopt;
}

std::size_t FirstAttributeOffset(ByteView record) {
    if (FieldFits(record, 0, 4) && std::memcmp(record.data(), "FILE", 4) == 0) {
        return ReadU16(record, layout::kRecordFirstAttributeOffset);
    }
    return 0;
}

ByteView FindAttribute(ByteView record, std::uint32_t typeCode, bool skipDosNames) {
    // Only file name attributes are filtered by namespace; other types ignore skipDosNames.
    const bool skipDos = skipDosNames && typeCode == layout::kTypeFileName;
    AttributeWalk walk(record, FirstAttributeOffset(record));
    while (const auto attribute = walk.Next()) {
        if (attribute->Type() != typeCode) continue;
        if (skipDos && !FileName::IsWin32OrPosix(*attribute)) continue;
        return attribute->Bytes();
    }
    return {};
}

TDynamicCharArray FindAttributeByType(ByteView record, std::uint32_t typeCode, bool skipDosNames) {
    const ByteView found = FindAttribute(record, typeCode, skipDosNames);
    return {found.begin(), found.end()};
}

}  // namespace brevinor
