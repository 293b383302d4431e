#include "volume/ExtensionRecordMap.h"

#include <algorithm>
#include <cstring>

#include "volume/FileRecord.h"
#include "volume/RecordLayout.h"
#include "volume/UpdateSequence.h"

namespace brevinor {
namespace {

constexpr std::size_t kWalkBatchBytes = 1u << 20;
// The records below are the volume's own files (and reserved): no file's extension record
// lies among them, and the walk leaves them alone.
constexpr std::uint64_t kFirstFileRecord = 16;

// Whether an extension record that names baseSequence belongs to a base record now at
// sequence: the same, or one up when the base record was freed since.
bool BelongsTo(std::uint16_t named, std::uint16_t sequence, bool baseInUse) {
    if (named == sequence) return true;
    return !baseInUse && sequence == static_cast<std::uint16_t>(named + 1);
}

bool RecordInUse(ByteView record) { return (ReadU16(record, layout::kRecordFlags) & 0x0001) != 0; }

// What tells two extents of attributes apart: type, name and first VCN.
bool SameExtent(const Attribute& a, const Attribute& b) {
    if (a.Type() != b.Type() || a.NonResidentFlag() != b.NonResidentFlag()) return false;
    const ByteView an = a.NameUtf16();
    const ByteView bn = b.NameUtf16();
    if (an.size() != bn.size() || !std::equal(an.begin(), an.end(), bn.begin())) return false;
    if (a.NonResidentFlag() == 0) return true;
    return ReadU64(a.Bytes(), layout::kAttrStartingVcn) == ReadU64(b.Bytes(), layout::kAttrStartingVcn);
}

bool SameBytes(const TDynamicCharArray& a, const TDynamicCharArray& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace

void ExtensionRecordMap::Note(ByteView record, std::uint64_t location) {
    if (record.size() < layout::kRecordHeaderSize) return;
    const FileReference base = FileReference::FromRaw(ReadU64(record, layout::kRecordBaseReference));
    if (base.record == 0) return;
    if (!places_.empty() && places_.back().base > base.record) sorted_ = false;
    places_.push_back({base.record, location, static_cast<std::uint32_t>(record.size()), base.sequence});
}

void ExtensionRecordMap::Finish() {
    if (!sorted_) {
        std::stable_sort(places_.begin(), places_.end(),
                         [](const ExtensionRecordPlace& a, const ExtensionRecordPlace& b) { return a.base < b.base; });
    }
    sorted_ = true;
}

std::span<const ExtensionRecordPlace> ExtensionRecordMap::Of(std::uint64_t base) const {
    const auto byBase = [](const ExtensionRecordPlace& p, std::uint64_t n) { return p.base < n; };
    const auto first = std::lower_bound(places_.begin(), places_.end(), base, byBase);
    auto last = first;
    while (last != places_.end() && last->base == base) ++last;
    return {first, last};
}

ExtensionRecordMap FindExtensionRecords(VolumeReader& volume, const MftMap& map, std::uint32_t recordSize) {
    ExtensionRecordMap found;
    if (recordSize == 0) return found;
    const std::size_t perBatch = std::max<std::size_t>(kWalkBatchBytes / recordSize, 1);
    TDynamicCharArray batch;
    for (const MftExtent& extent : map.Extents()) {
        if (extent.sparse) continue;
        // Records start at multiples of the record size within the MFT.
        std::uint64_t at = (extent.streamOffset + recordSize - 1) / recordSize * recordSize;
        at = std::max<std::uint64_t>(at, kFirstFileRecord * recordSize);
        const std::uint64_t end = extent.streamOffset + extent.length;
        while (at + recordSize <= end) {
            const std::uint64_t records = std::min<std::uint64_t>(perBatch, (end - at) / recordSize);
            const std::uint64_t volumeOffset = extent.volumeOffset + (at - extent.streamOffset);
            batch.assign(static_cast<std::size_t>(records * recordSize), 0);
            const std::size_t got = ReadVolumeAt(volume, volumeOffset, batch);
            for (std::size_t i = 0; (i + 1) * recordSize <= got; ++i) {
                const MutableByteView record(batch.data() + i * recordSize, recordSize);
                if (ReadU64(record, layout::kRecordBaseReference) == 0 || RecordInUse(record)) continue;
                if (!ApplyUpdateSequence(record, "FILE")) continue;
                found.Note(record, volumeOffset + i * recordSize);
            }
            at += records * recordSize;
        }
    }
    found.Finish();
    return found;
}

std::size_t AddExtensionRecordsByBase(FileAttributes& file, std::uint64_t baseNumber, std::uint16_t baseSequence,
                                      const ExtensionRecordMap& map, VolumeReader& volume) {
    if (file.records.empty()) return 0;
    const auto base = FileRecord::From(*file.records.front());
    if (!base) return 0;
    std::size_t added = 0;
    for (const ExtensionRecordPlace& place : map.Of(baseNumber)) {
        if (!BelongsTo(place.baseSequence, baseSequence, base->InUse())) continue;
        auto buffer = std::make_unique<TDynamicCharArray>(place.recordSize, 0);
        if (ReadVolumeAt(volume, place.location, *buffer) != buffer->size()) continue;
        if (!ApplyUpdateSequence(*buffer, "FILE")) continue;
        const auto record = FileRecord::From(*buffer);
        // The record may have changed since it was noted.
        if (!record || record->BaseRecord().record != baseNumber ||
            !BelongsTo(record->BaseRecord().sequence, baseSequence, base->InUse())) {
            continue;
        }
        const bool listed = std::any_of(file.records.begin() + 1, file.records.end(),
                                        [&](const auto& r) { return SameBytes(*r, *buffer); });
        if (listed) continue;
        std::vector<Attribute> fresh;
        AttributeWalk walk = record->Attributes();
        while (const auto a = walk.Next()) {
            const bool known = std::any_of(file.attributes.begin(), file.attributes.end(),
                                           [&](const Attribute& b) { return SameExtent(*a, b); });
            if (!known) fresh.push_back(*a);
        }
        if (fresh.empty()) continue;
        file.attributes.insert(file.attributes.end(), fresh.begin(), fresh.end());
        file.records.push_back(std::move(buffer));
        ++added;
    }
    return added;
}

}  // namespace brevinor
