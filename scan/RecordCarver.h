// Recognising a FILE record among arbitrary bytes: the deep scan looks at every 512-byte
// boundary of the space it reads, and most of what it meets there is file data. A
// candidate must carry the "FILE" signature and a header that a real record has (a record
// size of 1024 or 4096 bytes, an update sequence array that covers exactly its sectors and
// lies before the first attribute, a used size within the record); only then is the
// update sequence applied. A record whose sectors do not all end in the sequence number is
// kept (torn), its sectors put back all the same, so what can be read of it is not lost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/Bytes.h"
#include "common/Error.h"

namespace brevinor {

// The record sizes NTFS uses.
inline constexpr std::uint32_t kSmallRecordSize = 1024;
inline constexpr std::uint32_t kLargeRecordSize = 4096;
// Candidates are looked for at this stride.
inline constexpr std::size_t kCarveStride = 512;

// The size of the record whose header starts bytes (at least its first 48 bytes are
// needed), or nothing when the header is not that of a sane FILE record.
std::optional<std::uint32_t> CarvedRecordSize(ByteView bytes);

// What a record carved and fixed up in place says of itself.
struct CarvedRecord {
    std::uint32_t size = 0;
    // The record's own number, written in its header since NTFS 3.1; nothing in an older
    // record (whose update sequence array starts before that field).
    std::optional<std::uint32_t> recordNumber;
    std::uint16_t sequence = 0;
    std::vector<std::size_t> tornBlocks;  // 512-byte blocks (from 1) whose end did not match
};

// Checks the header of bytes (exactly the record, CarvedRecordSize of it long) and
// applies the update sequence in place. The error says why the bytes are no record.
Result<CarvedRecord> CarveRecord(MutableByteView bytes);

}  // namespace brevinor
