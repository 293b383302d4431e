#include "tests/support/IndexBlockBuilder.h"

#include <algorithm>

#include "tests/support/RecordBuilder.h"

namespace brevinor::test {

std::uint64_t IndexTime(std::uint64_t seconds) {
    // 1704067200 s from 1970 to 2024; 11644473600 s from 1601 to 1970.
    return (11'644'473'600ull + 1'704'067'200ull + seconds) * 10'000'000ull;
}

TDynamicCharArray IndexEntryBytes(const IndexEntryFields& entry) {
    const std::size_t keyLength = 66 + 2 * entry.name.size();
    TDynamicCharArray e((16 + keyLength + 7) / 8 * 8, 0);
    PutU64(e, 0, entry.record | std::uint64_t{entry.sequence} << 48);
    PutU16(e, 8, static_cast<std::uint16_t>(e.size()));
    PutU16(e, 10, static_cast<std::uint16_t>(keyLength));
    PutU64(e, 16, entry.parentRecord | std::uint64_t{entry.parentSequence} << 48);
    for (int i = 0; i < 4; ++i) PutU64(e, 16 + 8 + 8 * static_cast<std::size_t>(i), entry.times[i]);
    PutU64(e, 16 + 40, entry.allocatedSize);
    PutU64(e, 16 + 48, entry.realSize);
    PutU32(e, 16 + 56, entry.attributes);
    e[16 + 64] = static_cast<std::uint8_t>(entry.name.size());
    e[16 + 65] = entry.nameSpace;
    for (std::size_t i = 0; i < entry.name.size(); ++i) PutU16(e, 16 + 66 + 2 * i, static_cast<std::uint16_t>(entry.name[i]));
    return e;
}

TDynamicCharArray LastIndexEntryBytes() {
    TDynamicCharArray e(16, 0);
    PutU16(e, 8, 16);
    PutU16(e, 12, 2);
    return e;
}

TDynamicCharArray IndexBlockBuilder::BuildPlain(std::vector<std::size_t>* offsets) const {
    TDynamicCharArray b(size, 0);
    b[0] = 'I', b[1] = 'N', b[2] = 'D', b[3] = 'X';
    PutU16(b, 4, 0x28);
    PutU16(b, 6, static_cast<std::uint16_t>(size / 512 + 1));
    PutU64(b, 16, vcn);
    std::size_t at = kBuiltEntriesStart;
    for (const TDynamicCharArray& e : entries) {
        if (offsets != nullptr) offsets->push_back(at);
        std::copy(e.begin(), e.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        at += e.size();
    }
    const TDynamicCharArray last = LastIndexEntryBytes();
    std::copy(last.begin(), last.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    at += last.size();
    PutU32(b, 24, static_cast<std::uint32_t>(kBuiltEntriesStart - 24));
    PutU32(b, 28, static_cast<std::uint32_t>(at - 24));
    PutU32(b, 32, size - 24);
    for (const auto& [offset, bytes] : slack) {
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(offset));
    }
    return b;
}

TDynamicCharArray IndexBlockBuilder::Build() const {
    TDynamicCharArray b = BuildPlain();
    PutU16(b, 0x28, updateSequenceNumber);
    for (std::size_t i = 1; i <= size / 512; ++i) {
        const std::size_t end = i * 512;
        b[0x28 + 2 * i] = b[end - 2];
        b[0x28 + 2 * i + 1] = b[end - 1];
        PutU16(b, end - 2, updateSequenceNumber);
    }
    return b;
}

}  // namespace brevinor::test
