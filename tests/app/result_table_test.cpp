// The window's compact rows: each row's cells are those the scan's listing makes, the
// typed facts stay with their row through a sort, and a collation decides the order.
#include <gtest/gtest.h>

#include "app/ResultTable.h"
#include "common/TextFormat.h"

namespace brevinor::app {
namespace {

FoundFile File(std::uint64_t record, std::string name, std::string folder, Condition state) {
    FoundFile f;
    f.recordNumber = record;
    f.location = 0xC0000000ULL + 0x400ULL * record;
    f.name = std::move(name);
    f.size = record * 1000;
    f.creationTime = 133'000'000'000'000'000ULL + record;
    f.changeTime = 133'100'000'000'000'000ULL;
    f.folder = std::move(folder);
    f.folderComplete = f.folder.front() != '?';
    f.condition = {state, static_cast<std::uint8_t>(state == Condition::PartlyOverwritten ? 40 : 0)};
    return f;
}

std::vector<FoundFile> Files() {
    return {File(20, "b.txt", "\\Docs", Condition::Intact), File(21, "", "\\", Condition::Overwritten),
            File(22, "A.txt", "?\\Lost", Condition::PartlyOverwritten), File(23, "été.txt", "\\Docs", Condition::Intact)};
}

// Orders by the key column's bytes reversed: enough to tell that the collation decides.
class ReversedBytes final : public SortCollation {
public:
    void AppendKey(std::string_view text, std::string& key) const override {
        for (char c : text) key.push_back(static_cast<char>(~static_cast<unsigned char>(c)));
        key.push_back(static_cast<char>(0xFF));
    }
};

TEST(ResultTable, CellsAndFactsAreThoseOfTheListedFiles) {
    ResultTable table;
    for (const FoundFile& f : Files()) table.Add(f);
    ASSERT_EQ(table.Size(), 4u);
    for (std::size_t row = 0; row < table.Size(); ++row) {
        const FoundFile f = Files()[row];
        EXPECT_EQ(table.Row(row), MakeResultRow(f)) << row;
        const RowDetails facts = table.Facts(row);
        EXPECT_EQ(facts.location, f.location);
        EXPECT_EQ(facts.recordNumber, f.recordNumber);
        EXPECT_EQ(facts.folder, f.folder);
        EXPECT_EQ(facts.folderComplete, f.folderComplete);
        EXPECT_EQ(facts.condition, f.condition);
    }
    EXPECT_EQ(table.Cell(1, 1), " ");  // an empty name shows as a blank
    EXPECT_EQ(table.Cell(0, 5), "");
    table.Clear();
    EXPECT_TRUE(table.Empty());
}

TEST(ResultTable, SortMovesWholeRowsAndRowsAddedLaterComeLast) {
    ResultTable table;
    std::vector<ResultRow> rows;
    for (const FoundFile& f : Files()) {
        table.Add(f);
        rows.push_back(MakeResultRow(f));
    }
    table.Sort(1, nullptr);
    SortResultRows(rows, 1);
    for (std::size_t row = 0; row < rows.size(); ++row) {
        EXPECT_EQ(table.Row(row), rows[row]) << row;
        EXPECT_EQ(FormatLocation(table.Facts(row).location), rows[row].cells[0]);
    }

    const ReversedBytes reversed;
    table.Sort(1, &reversed);
    std::vector<std::string> names;
    for (std::size_t row = 0; row < table.Size(); ++row) names.push_back(table.Cell(row, 1));
    EXPECT_EQ(names, (std::vector<std::string>{"été.txt", "b.txt", "A.txt", " "}));

    table.Add(File(5, "late.bin", "\\", Condition::Intact));
    EXPECT_EQ(table.Cell(4, 1), "late.bin");
    table.Sort(0, nullptr);
    EXPECT_EQ(table.Cell(0, 1), "late.bin");  // $C0001400 is the lowest location as text too
}

// ASCII lower case: for ASCII names the order the table's own folding gives.
class LowerCase final : public SortCollation {
public:
    void AppendKey(std::string_view text, std::string& key) const override {
        for (char c : text) key.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
};

TEST(ResultTable, ManyRowsSortAlikeWhicheverWayTheirKeysAreMade) {
    // Enough rows for the keys to be made on several threads.
    ResultTable table;
    for (std::uint64_t i = 0; i < 120'000; ++i) {
        const std::uint64_t scrambled = (i * 2654435761u) % 1'000'003;
        table.Add(File(i, (i % 2 ? "File " : "file ") + std::to_string(scrambled % 5000) + ".txt", "\\", Condition::Intact));
    }
    const LowerCase lower;
    for (const int column : {1, 0}) {
        table.Sort(column, nullptr);
        std::vector<std::uint64_t> folded;
        for (std::size_t row = 0; row < table.Size(); ++row) folded.push_back(table.Location(row));
        table.Sort(column, &lower);
        std::vector<std::uint64_t> collated;
        for (std::size_t row = 0; row < table.Size(); ++row) collated.push_back(table.Location(row));
        EXPECT_EQ(collated, folded) << "column " << column;
    }
}

}  // namespace
}  // namespace brevinor::app
