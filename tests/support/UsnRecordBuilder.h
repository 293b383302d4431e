// Change journal records laid out as Windows writes them, for tests.
#pragma once

#include <cstdint>
#include <string>

#include "common/Bytes.h"
#include "volume/FileReference.h"

namespace brevinor::test {

struct UsnRecordFields {
    FileReference file;
    FileReference parent;
    std::uint64_t time = 0;
    std::uint32_t reasons = 0;
    std::uint32_t attributes = 0;
    std::string name;  // ASCII
};

// A version 2 or 3 record, its length rounded up to 8 bytes.
TDynamicCharArray UsnRecordV2(const UsnRecordFields& fields);
TDynamicCharArray UsnRecordV3(const UsnRecordFields& fields);
// A version 4 (range tracking) record with one extent.
TDynamicCharArray UsnRecordV4(FileReference file);

// Appends record to stream, first padding the page with zeros when it does not fit in
// what is left of it (4096-byte pages).
void AppendUsnRecord(TDynamicCharArray& stream, const TDynamicCharArray& record);

}  // namespace brevinor::test
