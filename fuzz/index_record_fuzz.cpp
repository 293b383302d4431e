// Arbitrary bytes as a folder index block, as an index root, and as a block found in free
// space: every entry given must lie inside the bytes.
#include <cstdint>

#include "volume/IndexRecord.h"

namespace {

void CheckInside(const brevinor::Result<brevinor::IndexNode>& node, std::size_t size) {
    if (!node) return;
    for (const brevinor::IndexEntry& entry : node->entries) {
        if (entry.offset >= size || entry.name.size() > 255 * 3) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brevinor;
    const ByteView bytes(data, size);
    CheckInside(FindIndexEntriesInBlock(bytes), size);
    IndexParseOptions folder;
    folder.parentRecord = 5;
    CheckInside(FindIndexEntriesInBlock(bytes, folder), size);
    CheckInside(ParseIndexRoot(bytes), size);
    // The same bytes with their first word made "INDX", so the walk gets past the signature.
    if (size >= 4) {
        TDynamicCharArray block(data, data + size);
        block[0] = 'I', block[1] = 'N', block[2] = 'D', block[3] = 'X';
        CheckInside(ParseIndexBlock(block), size);
    }
    return 0;
}
