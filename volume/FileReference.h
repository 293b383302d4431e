// An MFT file reference: a 48-bit record number and the 16-bit sequence number the
// record had when the reference was made. A reference holds only while the record's
// sequence number still matches: a freed and reused record has moved on.
#pragma once

#include <cstdint>

namespace brevinor {

struct FileReference {
    std::uint64_t record = 0;
    std::uint16_t sequence = 0;

    static constexpr FileReference FromRaw(std::uint64_t raw) {
        return {raw & 0x0000FFFFFFFFFFFFull, static_cast<std::uint16_t>(raw >> 48)};
    }
    friend bool operator==(const FileReference&, const FileReference&) = default;
};

}  // namespace brevinor
