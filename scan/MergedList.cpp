#include "scan/MergedList.h"

namespace brevinor {

bool MergedList::Add(const FoundFile& row) {
    if (row.source == RowSource::Index && Names({row.recordNumber, row.sequence})) {
        ++dropped_;
        return false;
    }
    if (row.source != RowSource::Index) listed_.insert(Key(row.recordNumber, row.sequence));
    if (onRow_) onRow_(row);
    return true;
}

bool MergedList::Names(FileReference reference) const {
    return listed_.contains(Key(reference.record, reference.sequence)) ||
           listed_.contains(Key(reference.record, static_cast<std::uint16_t>(reference.sequence + 1)));
}

}  // namespace brevinor
