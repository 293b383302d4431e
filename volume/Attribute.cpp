#include "volume/Attribute.h"

#include <cstring>

#include "volume/RecordLayout.h"

namespace brevinor {

ByteView FindAttribute(ByteView record, std::uint32_t typeCode, bool skipDosNames) {
    using namespace layout;
    std::uint16_t position = 0;
    if (FieldFits(record, 0, 4) && std::memcmp(record.data(), "FILE", 4) == 0) {
        position = ReadU16(record, kRecordFirstAttributeOffset);
    }
    const bool skipDos = skipDosNames && typeCode == kTypeFileName;
    // Each step moves by at least one byte of a 16-bit position, so 65536 steps visit
    // every position once; a list that takes longer is cycling.
    for (int steps = 0; steps < 65536; ++steps) {
        if (!FieldFits(record, position, 4)) return {};
        const std::uint32_t type = ReadU32(record, position + kAttrType);
        if (type == kTypeEnd) return {};
        if (!FieldFits(record, position, 8)) return {};
        const std::uint32_t length = ReadU32(record, position + kAttrLength);
        if (static_cast<std::uint16_t>(length) == 0) return {};
        if (type == typeCode) {
            const ByteView attribute = SliceClamped(record, position, length);
            bool accepted = true;
            if (skipDos) {
                const std::size_t nsAt = static_cast<std::size_t>(position) + kFileNameNamespace;
                if (!FieldFits(record, nsAt, 1)) return {};
                const std::uint8_t ns = record[nsAt];
                accepted = ns == kNamespacePosix || ns == kNamespaceWin32 || ns == kNamespaceWin32AndDos;
            }
            if (accepted) return attribute;
        }
        position = static_cast<std::uint16_t>(position + static_cast<std::uint16_t>(length));
    }
    return {};
}

TDynamicCharArray FindAttributeByType(ByteView record, std::uint32_t typeCode, bool skipDosNames) {
    const ByteView found = FindAttribute(record, typeCode, skipDosNames);
    return {found.begin(), found.end()};
}

}  // namespace brevinor
