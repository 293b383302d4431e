// What was wrong with a structure read from disk, and where.
//
// The views of volume/ return one of these instead of throwing or reporting: the field or
// step that failed, the record it lies in (when known), the byte offset inside that
// record or structure, and what was expected and found. Callers turn it into log lines
// and boxes in their own words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace brevinor {

struct DiskError {
    static constexpr std::uint64_t kNoRecord = UINT64_MAX;

    std::string what;                   // the field or step, e.g. "attribute length"
    std::size_t offset = 0;             // byte offset inside the record or structure
    std::string expected;               // may be empty
    std::string found;                  // may be empty
    std::uint64_t record = kNoRecord;   // MFT record number, when known

    // "record 37, byte 152: attribute length: expected at least 16, found 0"
    std::string Message() const {
        std::string out;
        if (record != kNoRecord) out += "record " + std::to_string(record) + ", ";
        out += "byte " + std::to_string(offset) + ": " + what;
        if (!expected.empty()) out += ": expected " + expected;
        if (!found.empty()) out += (expected.empty() ? ": found " : ", found ") + found;
        return out;
    }
};

}  // namespace brevinor
