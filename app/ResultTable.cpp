#include "app/ResultTable.h"

#include <algorithm>
#include <stdexcept>

#include "common/TextFormat.h"

namespace brevinor::app {
namespace {

// The first eight bytes of a key, big-endian, zeros past its end: they compare as the
// key's bytes do.
std::uint64_t HeadOf(std::string_view key) {
    std::uint64_t head = 0;
    for (std::size_t i = 0; i < 8; ++i) head = (head << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
    return head;
}

// The order of count rows under collation, the key text of row i made by keyText.
template <typename KeyText>
std::vector<std::uint32_t> CollatedOrder(std::size_t count, const SortCollation& collation, KeyText keyText) {
    std::string keys;
    std::vector<std::size_t> starts;
    starts.reserve(count + 1);
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        starts.push_back(keys.size());
        text.clear();
        keyText(i, text);
        collation.AppendKey(text, keys);
    }
    starts.push_back(keys.size());
    const auto key = [&](std::size_t i) { return std::string_view(keys).substr(starts[i], starts[i + 1] - starts[i]); };

    struct Entry {
        std::uint64_t head;
        std::uint32_t index;
    };
    std::vector<Entry> entries(count);
    for (std::size_t i = 0; i < count; ++i) entries[i] = {HeadOf(key(i)), static_cast<std::uint32_t>(i)};
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        if (a.head != b.head) return a.head < b.head;
        const int order = key(a.index).compare(key(b.index));
        return order != 0 ? order < 0 : a.index < b.index;
    });
    std::vector<std::uint32_t> order(count);
    for (std::size_t i = 0; i < count; ++i) order[i] = entries[i].index;
    return order;
}

}  // namespace

ResultTable::ResultTable() : store_(std::make_unique<FoundFileStore>()) {}

void ResultTable::Clear() {
    store_ = std::make_unique<FoundFileStore>();
    order_.clear();
    order_.shrink_to_fit();
}

void ResultTable::Add(const FoundFile& file) {
    if (store_->Size() >= UINT32_MAX) throw std::length_error("Too many files for one list");
    const std::size_t index = store_->Size();
    store_->Add(file);
    if (!order_.empty()) order_.push_back(static_cast<std::uint32_t>(index));
}

std::string ResultTable::Cell(std::size_t row, std::size_t column) const {
    const std::size_t i = Stored(row);
    switch (column) {
        case 0: return FormatLocation(store_->Location(i));
        case 1: return NameCell(store_->Name(i));
        case 2: return SizeCell(store_->FileSize(i));
        case 3: return DateCell(store_->CreationTime(i));
        case 4: return DateCell(store_->ChangeTime(i));
        default: return {};
    }
}

ResultRow ResultTable::Row(std::size_t row) const {
    ResultRow result;
    for (std::size_t c = 0; c < kResultColumns; ++c) result.cells[c] = Cell(row, c);
    return result;
}

RowDetails ResultTable::Facts(std::size_t row) const {
    const std::size_t i = Stored(row);
    return {std::string(store_->Folder(i)), store_->FolderComplete(i), store_->Condition(i), store_->Location(i),
            store_->RecordNumber(i)};
}

void ResultTable::Sort(int column, const SortCollation* collation) {
    const std::size_t count = store_->Size();
    if (count < 2) return;
    if (collation == nullptr) {
        order_ = store_->SortOrder(column);
        return;
    }
    const bool byName = column == 1;
    order_ = CollatedOrder(count, *collation, [&](std::size_t i, std::string& text) {
        const std::string location = FormatLocation(store_->Location(i));
        if (byName) {
            const std::string_view name = store_->Name(i);
            text += name.empty() ? std::string_view(" ") : name;
        } else {
            text += location;
        }
        text += '@';
        text += location;
        text += "\r\n";
    });
}

}  // namespace brevinor::app
