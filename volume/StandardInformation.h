// The $STANDARD_INFORMATION attribute's time stamps.
#pragma once

#include <cstdint>

#include "common/Bytes.h"
#include "volume/Attribute.h"

namespace brevinor {

class StandardInformation {
public:
    explicit StandardInformation(const Attribute& attribute) : value_(attribute.ResidentValue()) {}

    // Whether the value holds both time stamps; a shorter one (a damaged record) reads
    // as far as it goes, each missing time as 0.
    bool HasTimes() const { return value_.size() >= layout::kStdInfoValueMinSize; }
    std::uint64_t CreationTime() const { return ReadU64(value_, layout::kStdInfoValueCreationTime); }
    std::uint64_t ChangeTime() const { return ReadU64(value_, layout::kStdInfoValueChangeTime); }
    // The record's last change and the last access, 0 when the value is too short for them.
    std::uint64_t MftChangeTime() const { return ReadU64(value_, layout::kStdInfoValueMftChangeTime); }
    std::uint64_t AccessTime() const { return ReadU64(value_, layout::kStdInfoValueAccessTime); }

private:
    ByteView value_;
};

}  // namespace brevinor
