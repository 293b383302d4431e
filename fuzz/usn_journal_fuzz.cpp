// Arbitrary bytes as a stretch of the change journal's $J stream: every record given lies
// inside the bytes, and the deletions joined to rows and listed on their own stay sane.
#include <cstdint>

#include "scan/JournalTrail.h"
#include "volume/UsnJournal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brevinor;
    const ByteView bytes(data, size);
    // From a page's start, and from 8 bytes before a page's end, so a page ends at once.
    for (const std::uint64_t base : {std::uint64_t{0}, std::uint64_t{usn::kPageSize - 8}}) {
        UsnRecordWalk walk(bytes, base);
        while (const std::optional<UsnRecord> record = walk.Next(nullptr)) {
            if (record->streamOffset < base || record->streamOffset - base >= size || record->name.size() > 3 * 32768) {
                __builtin_trap();
            }
        }
    }
    (void)ParseUsnRecordAtStart(bytes);
    // Every deletion as a row of its own: folder chains that loop must end.
    JournalTrail trail = JournalTrail::FromStream(bytes, nullptr);
    FoundFile row;
    row.folder = "?";
    for (std::uint64_t record = 0; record < 64; ++record) {
        row.recordNumber = record;
        row.parent = {record, 1};
        trail.Annotate(row, nullptr);
    }
    std::size_t rows = 0;
    trail.ForEachUnlisted(nullptr, [&](const FoundFile&) { ++rows; });
    if (rows > trail.DeletionCount()) __builtin_trap();
    return 0;
}
