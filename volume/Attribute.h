// Finding an attribute of a given type in a fixed-up MFT file record.
#pragma once

#include <cstdint>

#include "common/Bytes.h"

namespace brevinor {

// The first attribute of the wanted type, as a view into the record: from its type code
// on, as many bytes as its length field says but no more than the record holds. Empty
// when there is none. With skipDosNames and type 0x30, file names of the DOS namespace
// (and namespaces above 3) are passed over.
//
// The walk starts at the record's first-attribute offset when the record begins with
// "FILE", else at 0. It ends with an empty result at the end marker, at a zero length,
// at a position beyond the record, at a header that would cross the record's end, and
// after 65536 steps (positions are 16-bit and wrap, so a damaged list can cycle).
ByteView FindAttribute(ByteView record, std::uint32_t typeCode, bool skipDosNames);

// The same attribute as a copy of its bytes.
TDynamicCharArray FindAttributeByType(ByteView record, std::uint32_t typeCode, bool skipDosNames);

}  // namespace brevinor
