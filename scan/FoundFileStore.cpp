#include "scan/FoundFileStore.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <stdexcept>

#include "common/TextFormat.h"
#include "scan/ResultList.h"

namespace brevinor {
namespace {

// The part of a row's folded sort key that comes before its size and dates: the sorted
// cell, "@", the location and CR LF. It is a prefix of the whole key.
void AppendKeyStart(std::string& out, std::string_view sortedCell, std::string_view location) {
    AppendSortFolded(out, sortedCell);
    out.push_back('@');
    AppendSortFolded(out, location);
    out += "\r\n";
}

// The first twelve bytes of a key as two numbers, zeros past its end.
struct KeyPrefix {
    std::uint64_t high = 0;
    std::uint32_t low = 0;
};
KeyPrefix PrefixOf(std::string_view key) {
    KeyPrefix p;
    for (std::size_t b = 0; b < 8; ++b) p.high = (p.high << 8) | (b < key.size() ? static_cast<unsigned char>(key[b]) : 0u);
    for (std::size_t b = 8; b < 12; ++b) p.low = (p.low << 8) | (b < key.size() ? static_cast<unsigned char>(key[b]) : 0u);
    return p;
}

}  // namespace

void FoundFileStore::Add(const FoundFile& file) { Add(file, file.name, file.size); }

void FoundFileStore::Add(const FoundFile& file, std::string_view name, std::uint64_t size) {
    // Record numbers come from a 32-bit record count and names from at most two NTFS names
    // of 255 UTF-16 units; anything larger is a fault of the caller.
    if (file.recordNumber > UINT32_MAX) throw std::out_of_range("FoundFileStore: record number out of range");
    if (name.size() > UINT16_MAX) throw std::length_error("FoundFileStore: name too long");
    if (count_ % kRowsPerBlock == 0) rowBlocks_.push_back(std::make_unique_for_overwrite<Row[]>(kRowsPerBlock));
    Row& row = rowBlocks_.back()[count_ % kRowsPerBlock];
    row.location = file.location;
    row.size = size;
    row.creationTime = file.creationTime;
    row.changeTime = file.changeTime;
    row.mftChangeTime = file.mftChangeTime;
    row.accessTime = file.accessTime;
    row.name = StoreName(name);
    row.recordNumber = static_cast<std::uint32_t>(file.recordNumber);
    row.folder = FolderIndex(file.folder);
    row.nameLength = static_cast<std::uint16_t>(name.size());
    row.condition = file.condition;
    row.folderComplete = file.folderComplete;
    row.source = file.source;
    row.damaged = file.damaged;
    row.binFlags = static_cast<std::uint8_t>((file.fromRecycleBin ? kFromRecycleBin : 0) | (file.live ? kLive : 0) |
                                             (file.namedStreamRow ? kNamedStreamRow : 0));
    if (file.deletionTime != 0) deletionTimes_.emplace_back(count_, file.deletionTime);
    if (file.snapshot != 0) snapshots_.push_back({count_, file.snapshot, file.snapshotTime});
    ++count_;
}

const char* FoundFileStore::StoreName(std::string_view name) {
    if (name.size() > arenaBlockSize_ - arenaUsed_ || arenaBlocks_.empty()) {
        arenaBlockSize_ = std::max(kArenaBlockBytes, name.size());
        arenaBlocks_.push_back(std::make_unique_for_overwrite<char[]>(arenaBlockSize_));
        arenaUsed_ = 0;
    }
    char* at = arenaBlocks_.back().get() + arenaUsed_;
    if (!name.empty()) std::memcpy(at, name.data(), name.size());
    arenaUsed_ += name.size();
    return at;
}

std::uint32_t FoundFileStore::FolderIndex(std::string_view folder) {
    // Files come folder by folder in record order often enough that the last folder is
    // worth checking before the table.
    if (lastFolder_ != UINT32_MAX && folders_[lastFolder_] == folder) return lastFolder_;
    const auto found = folderIndex_.find(folder);
    if (found != folderIndex_.end()) return lastFolder_ = found->second;
    if (folders_.size() >= UINT32_MAX) throw std::length_error("FoundFileStore: too many folders");
    lastFolder_ = static_cast<std::uint32_t>(folders_.size());
    folders_.emplace_back(folder);
    folderIndex_.emplace(folders_.back(), lastFolder_);
    return lastFolder_;
}

std::string_view FoundFileStore::Name(std::size_t index) const {
    const Row& row = At(index);
    return {row.name, row.nameLength};
}

std::string_view FoundFileStore::Folder(std::size_t index) const { return folders_[At(index).folder]; }

void FoundFileStore::Load(std::size_t index, FoundFile& file) const {
    const Row& row = At(index);
    file.recordNumber = row.recordNumber;
    file.location = row.location;
    file.name.assign(row.name, row.nameLength);
    file.size = row.size;
    file.creationTime = row.creationTime;
    file.changeTime = row.changeTime;
    file.streams.clear();
    file.mftChangeTime = row.mftChangeTime;
    file.accessTime = row.accessTime;
    file.parent = FileReference{};
    file.folder = folders_[row.folder];
    file.folderComplete = row.folderComplete;
    file.condition = row.condition;
    file.source = row.source;
    file.damaged = row.damaged;
    file.fromRecycleBin = (row.binFlags & kFromRecycleBin) != 0;
    file.live = (row.binFlags & kLive) != 0;
    file.namedStreamRow = (row.binFlags & kNamedStreamRow) != 0;
    file.deletionTime = DeletionTime(index);
    const auto snapshot = std::lower_bound(snapshots_.begin(), snapshots_.end(), index,
                                           [](const SnapshotOf& s, std::size_t i) { return s.row < i; });
    const bool isSnapshot = snapshot != snapshots_.end() && snapshot->row == index;
    file.snapshot = isSnapshot ? snapshot->number : 0;
    file.snapshotTime = isSnapshot ? snapshot->time : 0;
}

std::uint64_t FoundFileStore::DeletionTime(std::size_t index) const {
    const auto at = std::lower_bound(deletionTimes_.begin(), deletionTimes_.end(), index,
                                     [](const std::pair<std::size_t, std::uint64_t>& p, std::size_t i) { return p.first < i; });
    return at != deletionTimes_.end() && at->first == index ? at->second : 0;
}

std::vector<std::uint32_t> FoundFileStore::SortOrder(int column) const {
    if (count_ > UINT32_MAX) throw std::length_error("FoundFileStore: too many rows to sort");
    const bool byName = column == 1;
    // The cells the key starts with, as MakeResultRow writes them.
    const auto appendKeyStart = [&](std::string& out, std::size_t index) {
        const Row& row = At(index);
        const std::string location = FormatLocation(row.location);
        const std::string_view name = row.nameLength == 0 ? std::string_view(" ") : Name(index);
        AppendKeyStart(out, byName ? name : std::string_view(location), location);
    };
    FoundFile file;
    const auto appendWholeKey = [&](std::string& out, std::size_t index) {
        Load(index, file);
        AppendFoldedSortKey(out, MakeResultRow(file), column);
    };

    // Sixteen bytes a row: the key's first twelve bytes, which settle most comparisons,
    // and the row's index.
    struct Entry {
        std::uint64_t high;
        std::uint32_t low;
        std::uint32_t index;
    };
    static_assert(sizeof(Entry) == 16);
    std::vector<Entry> entries(count_);
    std::string key;
    for (std::size_t i = 0; i < count_; ++i) {
        key.clear();
        appendKeyStart(key, i);
        if (key.size() < 12) {
            key.clear();
            appendWholeKey(key, i);
        }
        const KeyPrefix p = PrefixOf(key);
        entries[i] = {p.high, p.low, static_cast<std::uint32_t>(i)};
    }
    // The prefixes order the rows; rows whose prefixes tie are then put in order among
    // themselves, each one's key start made once. Ties are common (the same name in many
    // folders), and making two key starts at every comparison of a tie made a sort of
    // millions of rows with repeated names grow far faster than its row count.
    std::sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) {
        if (x.high != y.high) return x.high < y.high;
        if (x.low != y.low) return x.low < y.low;
        return x.index < y.index;
    });
    struct Tied {
        std::string start;
        std::string whole;  // made only when two starts cannot tell the rows apart
        std::uint32_t index;
    };
    std::vector<Tied> tied;
    std::vector<std::uint32_t> places;
    for (std::size_t first = 0; first < count_;) {
        std::size_t end = first + 1;
        while (end < count_ && entries[end].high == entries[first].high && entries[end].low == entries[first].low) ++end;
        if (end - first > 1) {
            tied.resize(end - first);
            places.resize(end - first);
            for (std::size_t k = 0; k < tied.size(); ++k) {
                tied[k].start.clear();
                tied[k].whole.clear();
                tied[k].index = entries[first + k].index;
                appendKeyStart(tied[k].start, tied[k].index);
                places[k] = static_cast<std::uint32_t>(k);
            }
            // On equal prefixes the keys' starts decide unless one is a prefix of the
            // other (the same cell and location); only then are the whole keys, dates and
            // all, compared.
            std::sort(places.begin(), places.end(), [&](std::uint32_t p, std::uint32_t q) {
                Tied& x = tied[p];
                Tied& y = tied[q];
                const std::size_t common = std::min(x.start.size(), y.start.size());
                const int start = std::memcmp(x.start.data(), y.start.data(), common);
                if (start != 0) return start < 0;
                if (x.whole.empty()) appendWholeKey(x.whole, x.index);
                if (y.whole.empty()) appendWholeKey(y.whole, y.index);
                if (x.whole != y.whole) return x.whole < y.whole;
                return x.index < y.index;
            });
            for (std::size_t k = 0; k < places.size(); ++k) entries[first + k].index = tied[places[k]].index;
        }
        first = end;
    }
    std::vector<std::uint32_t> order(count_);
    for (std::size_t i = 0; i < count_; ++i) order[i] = entries[i].index;
    return order;
}

}  // namespace brevinor
