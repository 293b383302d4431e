// The result list: rows of five cell texts, their sort keys and ordering, the search
// text folding and the two searches (by a part of a name, by an exact location).
//
// Everything here is pure: rows in, rows or a search outcome out. The exact log, status
// and box texts are produced here so a front end only shows them. Row numbers in
// searches are grid row numbers: row 0 is the header row, row 1 the first result row,
// i.e. rows[0].
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Reporter.h"
#include "scan/MftScanner.h"

namespace brevinor {

inline constexpr std::size_t kResultColumns = 5;

// Column 0 location, 1 file name, 2 size, 3 creation date, 4 last change date. A row
// keeps its five cells as they are: a name holding CR or LF stays whole in its cell.
struct ResultRow {
    std::array<std::string, kResultColumns> cells;
    friend bool operator==(const ResultRow&, const ResultRow&) = default;
};

inline constexpr std::array<std::string_view, kResultColumns> kResultHeaderTexts = {
    "Record Location", "File Name", "Size (Bytes)", "Creation Date", "Last Change Date"};

ResultRow HeaderRow();

// The row of a listed record: "$"+hex location, the name (a single blank when empty),
// the size as a signed 64-bit decimal, the two dates in local time in the "c" format.
ResultRow MakeResultRow(const FoundFile& file);
// Its cells one by one, for a front end that keeps the values and makes the texts as it
// shows them.
std::string NameCell(std::string_view name);
std::string SizeCell(std::uint64_t size);
std::string DateCell(std::uint64_t fileTime);

// The five cells, each followed by CR LF.
std::string RowText(const ResultRow& row);

// Sort key for column 0 or 1: the cell's text, "@", the row text.
std::string SortKey(const ResultRow& row, int column);

// Appends text folded as the default sort folds it: lower case (towlower of the current
// locale) code point by code point.
void AppendSortFolded(std::string& out, std::string_view text);

// Appends SortKey(row, column) folded: the bytes the default sort compares.
void AppendFoldedSortKey(std::string& out, const ResultRow& row, int column);

// A locale comparison that ignores case: negative, 0 or positive, on UTF-8 texts.
using TextCompare = std::function<int(std::string_view, std::string_view)>;

// The default comparison: both texts folded to lower case code point by code point
// (towlower of the current locale), then compared by code point.
int CompareIgnoreCase(std::string_view a, std::string_view b);

// The order of the rows by the sort key of column (0 location, 1 name), ascending under
// compare: element k is the index of the row that comes k-th.
std::vector<std::size_t> SortOrder(const std::vector<ResultRow>& rows, int column, const TextCompare& compare);
// The same with CompareIgnoreCase, folding each key once (fast on a million rows).
std::vector<std::size_t> SortOrder(const std::vector<ResultRow>& rows, int column);

// Puts the rows into that order. Only the order of the rows changes; every cell stays
// exactly as it was.
void SortResultRows(std::vector<ResultRow>& rows, int column, const TextCompare& compare);
void SortResultRows(std::vector<ResultRow>& rows, int column);

// Folds a search text: trims code points <= 32 at both ends, then folds it as
// AppendSearchFolded does.
std::string NormalizeSearchText(std::string_view text);

// Appends text folded for the name search, in every script: case, accents and width are
// ignored (platform/SearchFold.h: "é" and "E", "ς" and "Σ", "Ａ" and "A" fold alike),
// ASCII letters come out in upper case, and every ASCII character other than "-", "_",
// digits and letters, and every sign of Latin-1's upper half that is not a letter,
// becomes a blank. Every other character is kept (folded): CJK, emoji, symbols.
void AppendSearchFolded(std::string& out, std::string_view text);

// True when the folded needle is non-empty and occurs in the folded name.
bool NameMatches(std::string_view name, std::string_view foldedNeedle);

// Names folded for the name search, each once: the system's folding of a name beyond ASCII
// costs about a microsecond, too much to pay again at every search of a large list. Kept
// by each row's lasting identity (its place in the list as it was filled), so that a sort
// keeps them; ASCII names are folded as they are asked for, which costs no more than
// reading a stored fold, and take no room.
class FoldedNames {
public:
    // The folded name of the row whose identity is id and whose name is name; the view is
    // used before the next call.
    std::string_view Of(std::size_t id, std::string_view name);
    // Forgets every fold (the list was emptied or filled anew).
    void Clear();

private:
    std::vector<std::uint64_t> where_;  // per identity: offset << 32 | length, kNotFolded until folded
    std::string folded_;
    std::string scratch_;
};

// What a search says before it looks: the folded needle, the log line (in Gray) and
// the status text.
struct SearchAnnouncement {
    std::string needle;
    std::string logText;
    std::string statusText;
};

// What a search found, and what to log and show.
struct SearchOutcome {
    std::optional<std::size_t> foundRow;  // grid row number to make current
    std::size_t startRow = 1;             // the grid row the search started from
    std::string logText;
    LogColour logColour = LogColour::Gray;
    std::optional<std::string> boxText;  // an information box with an empty caption
};

inline constexpr const char* kSearchNoMatchMessage = "Your search did not match any records";
inline constexpr const char* kRecordFoundMessage = "File Record Found";

SearchAnnouncement AnnounceNameSearch(std::string_view searchText);
// The name search from the row after currentRow (grid row number; from row 1 when
// currentRow is the grid's last row). searchText is the edit box's text, folded here.
SearchOutcome FindNextByName(const std::vector<ResultRow>& rows, std::size_t currentRow, std::string_view searchText);
// The same over rowCount rows whose cells cellOf gives (0-based row; the view it returns
// is used before the next call).
using CellOf = std::function<std::string_view(std::size_t row)>;
SearchOutcome FindNextByName(std::size_t rowCount, const CellOf& nameOf, std::size_t currentRow,
                             std::string_view searchText);
// The same where foldedNameOf gives each name already folded (AppendSearchFolded).
SearchOutcome FindNextByFoldedName(std::size_t rowCount, const CellOf& foldedNameOf, std::size_t currentRow,
                                   std::string_view searchText);

// The location search takes a location in every form ParseLocation reads ("$1F800",
// "0x1F800", "1F800", any case, blanks around it); the announcement shows it as the grid
// does ("$1F800"), other text "$" and the text folded.
SearchAnnouncement AnnounceLocationSearch(std::string_view searchText);
// The location search: the first row whose location is the one the text gives; none when
// the text gives no location.
SearchOutcome FindByLocation(const std::vector<ResultRow>& rows, std::string_view searchText);
// The same over rowCount rows whose locations locationOf gives (0-based row).
using LocationOf = std::function<std::uint64_t(std::size_t row)>;
SearchOutcome FindByLocation(std::size_t rowCount, const LocationOf& locationOf, std::string_view searchText);

}  // namespace brevinor
