#include "scan/MergedList.h"

namespace brevinor {

std::uint64_t MergedList::NameKey(const FoundFile& row) {
    // FNV-1a over the folder's record number and the name.
    std::uint64_t h = 14695981039346656037ull;
    const auto mix = [&h](std::uint8_t byte) { h = (h ^ byte) * 1099511628211ull; };
    for (int i = 0; i < 8; ++i) mix(static_cast<std::uint8_t>(row.parent.record >> (8 * i)));
    for (const char c : row.name) mix(static_cast<std::uint8_t>(c));
    return h;
}

bool MergedList::Add(const FoundFile& row) {
    // An index entry that lost its reference (record 0) is the carved file of its name in
    // its folder, when there is one.
    if (row.source == RowSource::Index &&
        (Names({row.recordNumber, row.sequence}) || (row.recordNumber == 0 && carvedNames_.contains(NameKey(row))))) {
        ++dropped_;
        return false;
    }
    if (row.source == RowSource::Carved) carvedNames_.insert(NameKey(row));
    if (row.source != RowSource::Index) listed_.insert(Key(row.recordNumber, row.sequence));
    if (onRow_) onRow_(row);
    return true;
}

bool MergedList::Names(FileReference reference) const {
    return listed_.contains(Key(reference.record, reference.sequence)) ||
           listed_.contains(Key(reference.record, static_cast<std::uint16_t>(reference.sequence + 1)));
}

}  // namespace brevinor
