#include "tests/support/RecordBuilder.h"

#include <cstring>

namespace brevinor::test {

void PutU16(TDynamicCharArray& b, std::size_t at, std::uint16_t v) {
    if (b.size() < at + 2) b.resize(at + 2);
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void PutU32(TDynamicCharArray& b, std::size_t at, std::uint32_t v) {
    PutU16(b, at, static_cast<std::uint16_t>(v));
    PutU16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}
void PutU64(TDynamicCharArray& b, std::size_t at, std::uint64_t v) {
    PutU32(b, at, static_cast<std::uint32_t>(v));
    PutU32(b, at + 4, static_cast<std::uint32_t>(v >> 32));
}

namespace {
TDynamicCharArray Finish(TDynamicCharArray a, std::uint32_t type) {
    while (a.size() % 8 != 0) a.push_back(0);
    PutU32(a, 0, type);
    PutU32(a, 4, static_cast<std::uint32_t>(a.size()));
    return a;
}
TDynamicCharArray ResidentValue(std::uint32_t type, const TDynamicCharArray& value) {
    TDynamicCharArray a(24, 0);
    PutU32(a, 16, static_cast<std::uint32_t>(value.size()));
    PutU16(a, 20, 24);
    a.insert(a.end(), value.begin(), value.end());
    return Finish(std::move(a), type);
}
}  // namespace

TDynamicCharArray StandardInformationAttr(std::uint64_t created, std::uint64_t changed) {
    TDynamicCharArray value(48, 0);
    PutU64(value, 0, created);
    PutU64(value, 8, changed);
    PutU64(value, 16, changed);
    PutU64(value, 24, changed);
    return ResidentValue(0x10, value);
}

TDynamicCharArray FileNameAttr(const std::u16string& name, std::uint8_t nameSpace) {
    TDynamicCharArray value(66, 0);
    value[64] = static_cast<std::uint8_t>(name.size());
    value[65] = nameSpace;
    for (const char16_t c : name) {
        value.push_back(static_cast<std::uint8_t>(c));
        value.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return ResidentValue(0x30, value);
}

TDynamicCharArray ResidentDataAttr(const TDynamicCharArray& value) { return ResidentValue(0x80, value); }

TDynamicCharArray NonResidentDataAttr(const TDynamicCharArray& runList, std::uint64_t realSize, std::int64_t startVcn,
                                      std::int64_t lastVcn, std::uint16_t flags) {
    TDynamicCharArray a(64, 0);
    a[8] = 1;
    PutU16(a, 12, flags);
    PutU64(a, 16, static_cast<std::uint64_t>(startVcn));
    PutU64(a, 24, static_cast<std::uint64_t>(lastVcn));
    PutU16(a, 32, 64);
    PutU64(a, 40, realSize);
    PutU64(a, 48, realSize);
    PutU64(a, 56, realSize);
    a.insert(a.end(), runList.begin(), runList.end());
    return Finish(std::move(a), 0x80);
}

TDynamicCharArray RecordBuilder::Build() const {
    TDynamicCharArray r(size, 0);
    std::memcpy(r.data(), "FILE", 4);
    const std::uint16_t count = static_cast<std::uint16_t>(size / 512 + 1);
    PutU16(r, 4, 0x30);
    PutU16(r, 6, count);
    const std::size_t first = (0x30 + 2 * count + 7) / 8 * 8;
    PutU16(r, 20, static_cast<std::uint16_t>(first));
    PutU16(r, 22, flags);
    std::size_t at = first;
    for (const auto& a : attributes) {
        std::memcpy(r.data() + at, a.data(), a.size());
        at += a.size();
    }
    PutU32(r, at, 0xFFFFFFFF);
    PutU16(r, 0x30, updateSequenceNumber);
    for (std::size_t i = 1; i < count; ++i) {
        const std::size_t end = i * 512;
        r[0x30 + 2 * i] = r[end - 2];
        r[0x30 + 2 * i + 1] = r[end - 1];
        PutU16(r, end - 2, updateSequenceNumber);
    }
    return r;
}

}  // namespace brevinor::test
