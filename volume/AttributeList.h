// The entries of an $ATTRIBUTE_LIST value: where each attribute of a file lies when its
// attributes do not fit in the base record. The value is read by the caller (it may be
// resident, or non-resident in clusters of its own); this view walks its bytes.
#pragma once

#include <cstdint>
#include <optional>

#include "common/Bytes.h"
#include "common/Error.h"
#include "volume/FileReference.h"

namespace brevinor {

struct AttributeListEntry {
    std::uint32_t type = 0;
    ByteView nameUtf16;            // empty when unnamed
    std::uint64_t startingVcn = 0;
    FileReference segment;         // the record that holds the attribute
    std::uint16_t id = 0;
};

// Walks the entries. Stops at the end of the bytes, at a type of 0 or 0xFFFFFFFF, or at
// damage (an entry shorter than its fixed part or longer than the bytes left, a name
// outside the entry), which Damage() then names.
class AttributeListWalk {
public:
    explicit AttributeListWalk(ByteView value) : value_(value) {}
    std::optional<AttributeListEntry> Next();
    const std::optional<Error>& Damage() const { return damage_; }

private:
    ByteView value_;
    std::size_t position_ = 0;
    bool done_ = false;
    std::optional<Error> damage_;
};

}  // namespace brevinor
