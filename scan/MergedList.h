// The one list a deep scan gives: the live MFT's rows as they come, then the records
// carved from outside the live MFT, then the folder index entries whose records are gone,
// each row handed on once. A carved record the same as a live one is left out before it
// gets here (DeepScan compares the bytes); an index entry is left out when its reference
// names a row already listed, as the entry then adds nothing, and so is an entry that lost
// its reference when a carved row has its name in its folder. A row whose file has no name
// left (FoundFile::nameless) is held back until an index entry names it, and then handed
// on with the entry's name and folder (the entry itself is not listed apart); Finish hands
// on those no entry named, as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_set>
#include <vector>

#include "scan/FoundFile.h"

namespace brevinor {

class MergedList {
public:
    using OnRow = std::function<void(const FoundFile&)>;
    explicit MergedList(OnRow onRow) : onRow_(std::move(onRow)) {}

    // Hands row on, unless it is an index row whose reference (recordNumber, sequence)
    // names a listed row; returns whether it was handed on. A named stream's extra row is
    // the caller's to add after its file's.
    bool Add(const FoundFile& row);

    // Hands on the nameless rows no index entry named. Call once every row was added.
    void Finish();

    // Whether a listed row is the record reference names: the same record number and
    // sequence number, or a sequence number one higher (freeing a record raises it, while
    // the index entries written before still hold the old one).
    bool Names(FileReference reference) const;

    std::size_t Dropped() const { return dropped_; }

private:
    static std::uint64_t Key(std::uint64_t record, std::uint16_t sequence) { return record << 16 | sequence; }
    // A row's name in its folder, hashed: (the folder's record number, the name).
    static std::uint64_t NameKey(const FoundFile& row);

    OnRow onRow_;
    std::unordered_set<std::uint64_t> listed_;
    std::unordered_set<std::uint64_t> carvedNames_;  // NameKey of every carved row
    std::size_t dropped_ = 0;
    std::vector<FoundFile> nameless_;  // few: files whose names are gone
};

}  // namespace brevinor
