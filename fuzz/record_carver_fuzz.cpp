// Arbitrary bytes as the deep scan meets them at a 512-byte boundary: the header check,
// the fixup of a candidate that passes it, and the reading of the record's file name and
// streams. A record passed must be one of the two sizes, its torn sectors among its own,
// and nothing may be read outside the bytes.
#include <cstdint>

#include "scan/FoundFile.h"
#include "scan/RecordCarver.h"
#include "scan/RecordExamination.h"

namespace {

void Carve(brevinor::ByteView bytes) {
    using namespace brevinor;
    const std::optional<std::uint32_t> size = CarvedRecordSize(bytes);
    if (!size) return;
    if (*size != kSmallRecordSize && *size != kLargeRecordSize) __builtin_trap();
    if (*size > bytes.size()) return;
    TDynamicCharArray record(bytes.begin(), bytes.begin() + *size);
    const Result<CarvedRecord> carved = CarveRecord(record);
    if (!carved) return;
    if (carved->size != *size) __builtin_trap();
    for (const std::size_t block : carved->tornBlocks) {
        if (block == 0 || block > *size / 512) __builtin_trap();
    }
    FoundFile found;
    ExamineCarvedRecord(record, found, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brevinor;
    Carve(ByteView(data, size));
    // The same bytes with their first word made "FILE", so the check gets past the signature.
    if (size >= 4) {
        TDynamicCharArray bytes(data, data + size);
        bytes[0] = 'F', bytes[1] = 'I', bytes[2] = 'L', bytes[3] = 'E';
        Carve(bytes);
    }
    return 0;
}
