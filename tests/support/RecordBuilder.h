// Builds MFT file records byte by byte, for tests of damaged and unusual records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/Bytes.h"

namespace brevinor::test {

void PutU16(TDynamicCharArray& b, std::size_t at, std::uint16_t v);
void PutU32(TDynamicCharArray& b, std::size_t at, std::uint32_t v);
void PutU64(TDynamicCharArray& b, std::size_t at, std::uint64_t v);

// Attribute builders: each returns the attribute's bytes, length field set, 8-aligned.
TDynamicCharArray StandardInformationAttr(std::uint64_t created, std::uint64_t changed);
TDynamicCharArray FileNameAttr(const std::u16string& name, std::uint8_t nameSpace);
TDynamicCharArray ResidentDataAttr(const TDynamicCharArray& value);
TDynamicCharArray NonResidentDataAttr(const TDynamicCharArray& runList, std::uint64_t realSize,
                                      std::int64_t startVcn = 0, std::int64_t lastVcn = 0, std::uint16_t flags = 0);

struct RecordBuilder {
    std::uint32_t size = 1024;
    std::uint16_t flags = 0;  // 0: a deleted file
    std::uint16_t updateSequenceNumber = 0x0007;
    std::vector<TDynamicCharArray> attributes;

    RecordBuilder& Add(TDynamicCharArray attribute) {
        attributes.push_back(std::move(attribute));
        return *this;
    }
    // The record as it lies on disk: update sequence array at 0x30, one entry per 512
    // bytes, block ends replaced by the sequence number, end marker after the attributes.
    TDynamicCharArray Build() const;
};

}  // namespace brevinor::test
