// The window's result rows, kept compactly: each listed file's values in a FoundFileStore
// (about 72 bytes a row plus its name; each folder stored once), and the grid's order as
// a permutation of 4 bytes a row once the rows have been sorted. A window draws only the
// rows it shows, so the cells' texts are made when asked for, never kept.
//
// Rows are counted from 0 in the grid's order. The cells are those of MakeResultRow
// (scan/ResultList.h): "$"+hex location, the name (a blank when empty), the size, the
// creation and change dates in local time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ConditionStyle.h"
#include "app/SortCollation.h"
#include "scan/FoundFileStore.h"
#include "scan/ResultList.h"

namespace brevinor::app {

class ResultTable {
public:
    ResultTable();

    void Clear();
    // Appends a listed file as the grid's last row.
    void Add(const FoundFile& file);

    std::size_t Size() const { return store_->Size(); }
    bool Empty() const { return Size() == 0; }

    // The text of cell column (0..4) of row.
    std::string Cell(std::size_t row, std::size_t column) const;
    ResultRow Row(std::size_t row) const;
    std::string_view Name(std::size_t row) const { return store_->Name(Stored(row)); }
    std::uint64_t FileSize(std::size_t row) const { return store_->FileSize(Stored(row)); }
    std::uint64_t Location(std::size_t row) const { return store_->Location(Stored(row)); }
    // The row's lasting identity: the same file keeps it across sorts (its place in the
    // order the rows were added in).
    std::size_t Identity(std::size_t row) const { return Stored(row); }
    const FileCondition& Condition(std::size_t row) const { return store_->Condition(Stored(row)); }
    RowSource Source(std::size_t row) const { return store_->Source(Stored(row)); }
    bool FromRecycleBin(std::size_t row) const { return store_->FromRecycleBin(Stored(row)); }
    // The typed values the handlers use.
    RowDetails Facts(std::size_t row) const;

    // Orders the rows by the sort key of column (0 location, 1 name): the key column's
    // text, "@", then the row's cells. Without a collation the texts compare folded to
    // lower case code point by code point; with one, the key column's text, "@" and the
    // location are collated (no two rows share a location, so the rest never decides).
    // Only the order changes. Costs 4 bytes a row for the order, and while it sorts 16
    // bytes a row plus, with a collation, the keys.
    void Sort(int column, const SortCollation* collation);

private:
    std::size_t Stored(std::size_t row) const { return order_.empty() ? row : order_[row]; }

    std::unique_ptr<FoundFileStore> store_;
    std::vector<std::uint32_t> order_;  // grid row -> stored row; empty: the order rows were added in
};

}  // namespace brevinor::app
