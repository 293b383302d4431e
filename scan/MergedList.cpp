/*
 * Passes each row of a deep scan to onRow_ at most once. Add either passes a row on, holds it
 * back, or drops it, using listed_ (keyed by record and sequence) and carvedNames_ (keyed by
 * folder and name). Finish releases the rows still held back.
 */
#include "scan/MergedList.h"

#include <algorithm>

namespace brevinor {

std::uint64_t MergedList::NameKey(const FoundFile& row) {
    // FNV-1a over the folder's record number and the name.
    std::uint64_t h = 14695981039346656037ull;
    const auto mix = [&h](std::uint8_t byte) { h = (h ^ byte) * 1099511628211ull; };
    // Feeds the folder's record number low byte first, then the name's bytes, so the same name in
    // two folders gives different keys.
    for (int i = 0; i < 8; ++i) mix(static_cast<std::uint8_t>(row.parent.record >> (8 * i)));
    for (const char c : row.name) mix(static_cast<std::uint8_t>(c));
    return h;
}

bool MergedList::Add(const FoundFile& row) {
    // A held-back row still enters listed_, so a later index entry with its reference is dropped
    // by Names.
    if (row.source != RowSource::Index && row.nameless) {
        listed_.insert(Key(row.recordNumber, row.sequence));
        nameless_.push_back(row);
        return true;
    }
    if (row.source == RowSource::Index && !nameless_.empty()) {
        // Takes the first held row with the same record number and the entry's sequence or one
        // higher; an entry with sequence 4 takes a row with 4 or 5.
        const auto named = std::find_if(nameless_.begin(), nameless_.end(), [&](const FoundFile& f) {
            return f.recordNumber == row.recordNumber &&
                   (f.sequence == row.sequence || f.sequence == static_cast<std::uint16_t>(row.sequence + 1));
        });
        if (named != nameless_.end()) {
            FoundFile merged = std::move(*named);
            nameless_.erase(named);
            merged.name = row.name;
            merged.parent = row.parent;
            merged.folder = row.folder;
            merged.folderComplete = row.folderComplete;
            merged.nameless = false;
            if (onRow_) onRow_(merged);
            // False because the index row itself is not listed; the held row went out under the
            // entry's name and folder.
            return false;
        }
    }
    // An index entry that lost its reference (record 0) is the carved file of its name in
    // its folder, when there is one.
    if (row.source == RowSource::Index &&
        (Names({row.recordNumber, row.sequence}) || (row.recordNumber == 0 && carvedNames_.contains(NameKey(row))))) {
        ++dropped_;
        return false;
    }
    if (row.source == RowSource::Carved) carvedNames_.insert(NameKey(row));
    // Index rows never enter listed_, so an index entry can only be dropped for a live or carved
    // row.
    if (row.source != RowSource::Index) listed_.insert(Key(row.recordNumber, row.sequence));
    if (onRow_) onRow_(row);
    return true;
}

void MergedList::Finish() {
    for (const FoundFile& row : nameless_) {
        if (onRow_) onRow_(row);
    }
    nameless_.clear();
}

bool MergedList::Names(FileReference reference) const {
    return listed_.contains(Key(reference.record, reference.sequence)) ||
           listed_.contains(Key(reference.record, static_cast<std::uint16_t>(reference.sequence + 1)));
}

}  // namespace brevinor
