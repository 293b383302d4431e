// Builds folder index blocks ("INDX") and their entries byte by byte, for tests of damaged
// and old index entries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/Bytes.h"

namespace brevinor::test {

// A plausible time stamp: 2024-01-01 00:00 UTC plus seconds.
std::uint64_t IndexTime(std::uint64_t seconds = 0);

struct IndexEntryFields {
    std::uint64_t record = 100;
    std::uint16_t sequence = 1;
    std::uint64_t parentRecord = 5;
    std::uint16_t parentSequence = 5;
    std::u16string name = u"file.txt";
    std::uint8_t nameSpace = 1;
    std::uint64_t times[4] = {IndexTime(1), IndexTime(2), IndexTime(3), IndexTime(4)};
    std::uint64_t allocatedSize = 4096;
    std::uint64_t realSize = 1234;
    std::uint32_t attributes = 0x20;
};

// One entry's bytes: header, $FILE_NAME key, padded to 8.
TDynamicCharArray IndexEntryBytes(const IndexEntryFields& entry);
// The entry that ends a node.
TDynamicCharArray LastIndexEntryBytes();

struct IndexBlockBuilder {
    std::uint32_t size = 4096;
    std::uint16_t updateSequenceNumber = 0x0003;
    std::uint64_t vcn = 0;
    // Live entries, in order; the last-entry mark is added after them.
    std::vector<TDynamicCharArray> entries;
    // Bytes written into the slack at their offsets from the block start.
    std::vector<std::pair<std::size_t, TDynamicCharArray>> slack;

    // The fixed-up block's bytes: where each live entry landed is in offsets.
    TDynamicCharArray BuildPlain(std::vector<std::size_t>* offsets = nullptr) const;
    // The block as it lies on disk: every 512-byte block end replaced by the sequence number.
    TDynamicCharArray Build() const;
};

// Where the live entries start in a block the builder makes.
inline constexpr std::size_t kBuiltEntriesStart = 0x40;

}  // namespace brevinor::test
