// A $DATA attribute (one stream, or one extent of a stream): resident or non-resident as
// one decision shared by every reader, its value or its sizes and run list.
//
// The residency byte must be 0 or 1. A resident value must lie inside the attribute; a
// non-resident header must hold its 64 bytes and its run list must
// start after them and inside the attribute. Anything else is damage, the same for the
// scan and the recovery. The run list itself is decoded by DecodeDataRuns.
#pragma once

#include <cstdint>
#include <optional>

#include "common/Bytes.h"
#include "volume/Attribute.h"
#include "common/Error.h"

namespace brevinor {

class DataAttribute {
public:
    // A view of a sound $DATA attribute, or nothing with the reason in error.
    static std::optional<DataAttribute> From(const Attribute& attribute, Error* error = nullptr);

    const Attribute& Header() const { return attribute_; }
    bool IsResident() const { return resident_; }
    bool IsNamed() const { return attribute_.IsNamed(); }
    ByteView NameUtf16() const { return attribute_.NameUtf16(); }
    bool IsCompressed() const { return attribute_.IsCompressed(); }
    bool IsEncrypted() const { return attribute_.IsEncrypted(); }
    bool IsSparse() const { return attribute_.IsSparse(); }

    // The stream's size in bytes: the value's length, or the real size. In an extent that
    // does not start at VCN 0 the sizes are 0 on disk.
    std::uint64_t Size() const;

    // Resident only.
    ByteView Value() const { return attribute_.ResidentValue(); }

    // Non-resident only.
    std::int64_t StartingVcn() const { return ReadI64(attribute_.Bytes(), layout::kAttrStartingVcn); }
    std::int64_t LastVcn() const { return ReadI64(attribute_.Bytes(), layout::kAttrLastVcn); }
    std::uint16_t RunListOffset() const { return ReadU16(attribute_.Bytes(), layout::kAttrRunListOffset); }
    ByteView RunList() const { return SliceClamped(attribute_.Bytes(), RunListOffset(), attribute_.Bytes().size()); }
    // Clusters per compression unit as a power of two (4: 16 clusters); 0 when not compressed.
    std::uint16_t CompressionUnitLog2() const { return ReadU16(attribute_.Bytes(), layout::kAttrCompressionUnit); }
    std::uint64_t AllocatedSize() const { return ReadU64(attribute_.Bytes(), layout::kAttrAllocatedSize); }
    std::uint64_t RealSize() const { return ReadU64(attribute_.Bytes(), layout::kAttrRealSize); }
    // Bytes past the initialized size read as zeros, whatever their clusters hold.
    std::uint64_t InitializedSize() const { return ReadU64(attribute_.Bytes(), layout::kAttrInitializedSize); }

private:
    DataAttribute(const Attribute& attribute, bool resident) : attribute_(attribute), resident_(resident) {}
    Attribute attribute_;
    bool resident_;
};

}  // namespace brevinor
