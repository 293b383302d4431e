#include "app/ResultTable.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "common/TextFormat.h"

namespace brevinor::app {
namespace {

// Eight bytes of a key from byte from on, big-endian, zeros past its end: they compare as
// the key's bytes do.
std::uint64_t EightBytesOf(std::string_view key, std::size_t from) {
    std::uint64_t value = 0;
    for (std::size_t i = from; i < from + 8; ++i) value = (value << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
    return value;
}

// Keys kept in large blocks, so that making a million of them neither copies the ones
// made so far nor allocates for each.
class KeyArena {
public:
    std::string_view Keep(std::string_view key) {
        if (key.size() > blockSize_ - used_) {
            blockSize_ = std::max(kBlockBytes, key.size());
            blocks_.push_back(std::make_unique_for_overwrite<char[]>(blockSize_));
            used_ = 0;
        }
        char* at = blocks_.back().get() + used_;
        std::copy(key.begin(), key.end(), at);
        used_ += key.size();
        return {at, key.size()};
    }

private:
    static constexpr std::size_t kBlockBytes = std::size_t{4} << 20;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t blockSize_ = 0;
    std::size_t used_ = 0;
};

// Fewer rows than this make their keys on one thread.
constexpr std::size_t kRowsPerKeyThread = 50'000;

// The order of count rows under collation, the key text of row i made by keyText (called
// from several threads at once, each for its own rows).
template <typename KeyText>
std::vector<std::uint32_t> CollatedOrder(std::size_t count, const SortCollation& collation, KeyText keyText) {
    // The keys' first sixteen bytes as two numbers settle most comparisons without
    // touching the keys (names often share their first eight bytes).
    struct Entry {
        std::uint64_t high;
        std::uint64_t low;
        const char* key;
        std::uint32_t length;
        std::uint32_t index;
    };
    // Making the keys is most of the work: rows are split among threads, each with its
    // own arena, writing its own entries.
    std::vector<Entry> entries(count);
    const std::size_t threads = count < kRowsPerKeyThread ? 1 : std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    std::vector<KeyArena> arenas(threads);
    const auto makeKeys = [&](std::size_t part) {
        std::string text;
        std::string key;
        for (std::size_t i = count * part / threads; i < count * (part + 1) / threads; ++i) {
            text.clear();
            keyText(i, text);
            key.clear();
            collation.AppendKey(text, key);
            if (key.size() > UINT32_MAX) throw std::length_error("Sort key too long");
            const std::string_view kept = arenas[part].Keep(key);
            entries[i] = {EightBytesOf(kept, 0), EightBytesOf(kept, 8), kept.data(),
                          static_cast<std::uint32_t>(kept.size()), static_cast<std::uint32_t>(i)};
        }
    };
    std::vector<std::exception_ptr> failures(threads);
    const auto makeKeysOrKeepFailure = [&](std::size_t part) {
        try {
            makeKeys(part);
        } catch (...) {
            failures[part] = std::current_exception();
        }
    };
    std::vector<std::thread> workers;
    std::vector<std::size_t> here = {0};  // the parts made on this thread
    for (std::size_t part = 1; part < threads; ++part) {
        try {
            workers.emplace_back(makeKeysOrKeepFailure, part);
        } catch (const std::system_error&) {
            here.push_back(part);  // no thread to be had: this one makes that part too
        }
    }
    for (const std::size_t part : here) makeKeysOrKeepFailure(part);
    for (std::thread& worker : workers) worker.join();
    for (const std::exception_ptr& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.high != b.high) return a.high < b.high;
        if (a.low != b.low) return a.low < b.low;
        const int order = std::string_view(a.key, a.length).compare(std::string_view(b.key, b.length));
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
    RowDetails details{std::string(store_->Folder(i)), store_->FolderComplete(i), store_->Condition(i),
                       store_->Location(i), store_->RecordNumber(i)};
    details.source = store_->Source(i);
    details.damaged = store_->Damaged(i);
    details.deletionTime = store_->DeletionTime(i);
    details.fromRecycleBin = store_->FromRecycleBin(i);
    details.live = store_->Live(i);
    details.name = std::string(store_->Name(i));
    if (details.source == RowSource::Snapshot) {
        // Few rows are snapshot rows: their copy's number and time are kept beside the rows.
        FoundFile file;
        store_->Load(i, file);
        details.snapshot = file.snapshot;
        details.snapshotTime = file.snapshotTime;
    }
    if (store_->NamedStreamRow(i)) {
        const std::size_t colon = details.name.rfind(':');
        if (colon != std::string::npos) {
            details.streamName = details.name.substr(colon + 1);
            details.name.resize(colon);
        }
    }
    return details;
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
