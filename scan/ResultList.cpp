/*
 * Turns found files into text rows for the result grid: location, name, size, creation time and
 * change time. It sorts them by a key made of the name or location cell followed by the whole
 * row's text. Search text is folded so that case and accents do not matter: ASCII text goes
 * through a fixed table, and other text goes through the system's FoldCaseAndAccents, then through
 * the same rules. The name and location searches report 1-based grid rows, so row r is rows[r -
 * 1]. FoldedNames caches the folded form of non-ASCII names by id.
 */
#include "scan/ResultList.h"

#include <algorithm>
#include <cstdint>
#include <cwctype>
#include <numeric>

#include "common/TextFormat.h"
#include "platform/SearchFold.h"
#include "volume/FileTime.h"

namespace brevinor {
namespace {

// The search's own form of an ASCII character: letters in upper case, digits, "-" and "_"
// as they are, anything else a blank.
struct AsciiFoldTable {
    char folded[128];
    // The constructor is constexpr, so the table is filled when the program is compiled; folded()
    // zero-fills the array first, as a constexpr constructor must.
    constexpr AsciiFoldTable() : folded() {
        for (int c = 0; c < 128; ++c) {
            char out = ' ';
            if (c == '-' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) {
                out = static_cast<char>(c);
            } else if (c >= 'a' && c <= 'z') {
                out = static_cast<char>(c - 'a' + 'A');
            }
            folded[c] = out;
        }
    }
};
constexpr AsciiFoldTable kAsciiFold;

// The letters of Latin-1's upper half; its other characters (signs, symbols, fractions)
// count as blanks, as ASCII's punctuation does.
bool IsLatin1Letter(char32_t cp) {
    // ª, µ, º and À to ÿ count as letters. The multiplication sign (0xD7) and the division sign
    // (0xF7) do not.
    return cp == 0xAA || cp == 0xB5 || cp == 0xBA || (cp >= 0xC0 && cp <= 0xFF && cp != 0xD7 && cp != 0xF7);
}

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Only code points from 0x80 to 0xFF that are not letters are blanked; anything from 0x100 up is
// left to the system's folding.
bool IsBlankedBySearch(char32_t cp) { return cp >= 0x80 && cp < 0x100 && !IsLatin1Letter(cp); }

void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        // A code point from 0x10000 up becomes a surrogate pair: for 0x1F600, 0xF600 remains,
        // giving 0xD800 + 0x3D and 0xDC00 + 0x200.
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

// Appends the lower-case form of text, code point by code point.
void AppendFoldedLower(std::string& out, std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            out.push_back(byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : static_cast<char>(byte));
            ++pos;
            continue;
        }
        // DecodeUtf8 moves pos past the whole sequence; the loop has no step of its own.
        const char32_t cp = DecodeUtf8(text, pos);
        AppendUtf8(out, static_cast<char32_t>(std::towlower(static_cast<std::wint_t>(cp))));
    }
}

// Moves the rows into the order given by order (order[k] = index of the k-th row).
void ApplyOrder(std::vector<ResultRow>& rows, const std::vector<std::size_t>& order) {
    // order must name each row index once: each row is moved out exactly once.
    std::vector<ResultRow> sorted;
    sorted.reserve(rows.size());
    for (const std::size_t index : order) sorted.push_back(std::move(rows[index]));
    rows = std::move(sorted);
}

// Control characters and the space.
bool IsTrimmed(char32_t cp) { return cp <= 32; }

}  // namespace

ResultRow HeaderRow() {
    ResultRow row;
    for (std::size_t c = 0; c < kResultColumns; ++c) row.cells[c] = std::string(kResultHeaderTexts[c]);
    return row;
}

// The five cells are: location, name, size, creation time and change time.
ResultRow MakeResultRow(const FoundFile& file) {
    ResultRow row;
    row.cells[0] = FormatLocation(file.location);
    row.cells[1] = NameCell(file.name);
    row.cells[2] = SizeCell(file.size);
    row.cells[3] = DateCell(file.creationTime);
    row.cells[4] = DateCell(file.changeTime);
    return row;
}

// An empty name is shown as a single blank.
std::string NameCell(std::string_view name) { return name.empty() ? std::string(" ") : std::string(name); }

// The size is printed through a signed 64-bit cast.
std::string SizeCell(std::uint64_t size) { return std::to_string(static_cast<std::int64_t>(size)); }

std::string DateCell(std::uint64_t fileTime) { return FormatDateTimeC(FileTimeToLocalDateTime(fileTime)); }

// Each cell, the last included, is followed by CRLF.
std::string RowText(const ResultRow& row) {
    std::string text;
    for (const std::string& cell : row.cells) {
        text += cell;
        text += "\r\n";
    }
    return text;
}

std::string SortKey(const ResultRow& row, int column) {
    // Column 1 sorts by name and any other column by location. "@" and the whole row text follow
    // the cell, so rows whose cells are equal still order by the rest.
    const std::size_t c = column == 1 ? 1 : 0;
    return row.cells[c] + "@" + RowText(row);
}

void AppendSortFolded(std::string& out, std::string_view text) { AppendFoldedLower(out, text); }

// The same layout as SortKey, but each part is lower-folded as it is appended.
void AppendFoldedSortKey(std::string& out, const ResultRow& row, int column) {
    AppendFoldedLower(out, row.cells[column == 1 ? 1 : 0]);
    out.push_back('@');
    for (const std::string& cell : row.cells) {
        AppendFoldedLower(out, cell);
        out += "\r\n";
    }
}

// Compares code point by code point after lower-casing each; a string that is a prefix of the
// other sorts first. The result is -1, 0 or 1.
int CompareIgnoreCase(std::string_view a, std::string_view b) {
    // Folds as it goes, without allocating: a sort calls this tens of millions of times.
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[j]);
        char32_t cx = 0;
        char32_t cy = 0;
        if (x < 0x80) {
            cx = x >= 'A' && x <= 'Z' ? x - 'A' + 'a' : x;
            ++i;
        } else {
            cx = static_cast<char32_t>(std::towlower(static_cast<std::wint_t>(DecodeUtf8(a, i))));
        }
        if (y < 0x80) {
            cy = y >= 'A' && y <= 'Z' ? y - 'A' + 'a' : y;
            ++j;
        } else {
            cy = static_cast<char32_t>(std::towlower(static_cast<std::wint_t>(DecodeUtf8(b, j))));
        }
        if (cx != cy) return cx < cy ? -1 : 1;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

std::vector<std::size_t> SortOrder(const std::vector<ResultRow>& rows, int column, const TextCompare& compare) {
    std::vector<std::string> keys;
    keys.reserve(rows.size());
    for (const ResultRow& row : rows) keys.push_back(SortKey(row, column));
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // std::sort is not stable, but each key holds the whole row, so only identical rows compare
    // equal.
    std::sort(order.begin(), order.end(),
              [&](std::size_t x, std::size_t y) { return compare(keys[x], keys[y]) < 0; });
    return order;
}

std::vector<std::size_t> SortOrder(const std::vector<ResultRow>& rows, int column) {
    // Each key folded once into one shared buffer (no allocation per row); comparing the
    // folded keys byte by byte is CompareIgnoreCase.
    const std::size_t c = column == 1 ? 1 : 0;
    std::string keys;
    // The estimate follows AppendFoldedSortKey's layout: the key cell and "@", then each cell with
    // CRLF. Folding can change byte lengths, so it only sizes the reservation.
    std::size_t estimate = 0;
    for (const ResultRow& row : rows) {
        estimate += row.cells[c].size() + 1;
        for (const std::string& cell : row.cells) estimate += cell.size() + 2;
    }
    keys.reserve(estimate);
    // starts has one more entry than rows, so key i runs from starts[i] up to starts[i + 1].
    std::vector<std::size_t> starts(rows.size() + 1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        starts[i] = keys.size();
        AppendFoldedSortKey(keys, rows[i], column);
    }
    starts[rows.size()] = keys.size();
    const auto key = [&](std::size_t i) { return std::string_view(keys).substr(starts[i], starts[i + 1] - starts[i]); };

    // The first sixteen bytes of each key as two numbers settle most comparisons without
    // touching the key itself (names often share their first eight bytes).
    struct Entry {
        std::uint64_t high;
        std::uint64_t low;
        std::size_t index;
    };
    std::vector<Entry> entries(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string_view k = key(i);
        const auto bytesAt = [&k](std::size_t from) {
            std::uint64_t v = 0;
            // The first byte is made the most significant, and missing bytes of a short key are
            // zero. So comparing the numbers orders the keys as comparing their bytes does, and a
            // shorter key sorts before a longer key it begins.
            for (std::size_t b = from; b < from + 8; ++b) v = (v << 8) | (b < k.size() ? static_cast<unsigned char>(k[b]) : 0u);
            return v;
        };
        entries[i] = {bytesAt(0), bytesAt(8), i};
    }
    std::sort(entries.begin(), entries.end(), [&](const Entry& x, const Entry& y) {
        if (x.high != y.high) return x.high < y.high;
        if (x.low != y.low) return x.low < y.low;
        // string_view compares chars as unsigned, so this fallback agrees with the packed numbers.
        return key(x.index) < key(y.index);
    });
    std::vector<std::size_t> order(rows.size());
    for (std::size_t i = 0; i < entries.size(); ++i) order[i] = entries[i].index;
    return order;
}

void SortResultRows(std::vector<ResultRow>& rows, int column, const TextCompare& compare) {
    ApplyOrder(rows, SortOrder(rows, column, compare));
}

void SortResultRows(std::vector<ResultRow>& rows, int column) { ApplyOrder(rows, SortOrder(rows, column)); }

void AppendSearchFolded(std::string& out, std::string_view text) {
    // Names are mostly ASCII: those take the table alone.
    if (IsAscii(text)) {
        // "My-File.TXT" becomes "MY-FILE TXT": letters are raised and the dot is blanked.
        for (const char c : text) out.push_back(kAsciiFold.folded[static_cast<unsigned char>(c)]);
        return;
    }
    // Others go whole through the system's folding, Latin-1's signs blanked first so that
    // they stay blanks; what comes out goes through the same rules (a folded "Ａ" is an
    // "A", a folded "´" a blank).
    std::u16string units;
    units.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t cp = DecodeUtf8(text, pos);
        // Latin-1's signs become spaces before folding, so the system cannot turn them into
        // letters.
        AppendUtf16(units, IsBlankedBySearch(cp) ? U' ' : cp);
    }
    const std::u16string folded = FoldCaseAndAccents(units);
    for (std::size_t i = 0; i < folded.size(); ++i) {
        char32_t cp = folded[i];
        // A high surrogate followed by a low one is joined back into one code point; any other
        // unit is taken as it is.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < folded.size() && folded[i + 1] >= 0xDC00 && folded[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (folded[++i] - 0xDC00);
        }
        if (cp < 0x80) {
            out.push_back(kAsciiFold.folded[cp]);
        } else if (IsBlankedBySearch(cp)) {
            out.push_back(' ');
        } else {
            AppendUtf8(out, cp);
        }
    }
}

std::string NormalizeSearchText(std::string_view text) {
    // Trim code points <= 32 at both ends (all of them are single bytes in UTF-8).
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsTrimmed(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && IsTrimmed(static_cast<unsigned char>(text[end - 1]))) --end;
    std::string out;
    out.reserve(end - begin);
    AppendSearchFolded(out, text.substr(begin, end - begin));
    return out;
}

bool NameMatches(std::string_view name, std::string_view foldedNeedle) {
    // An empty needle never matches.
    if (foldedNeedle.empty()) return false;
    // One buffer for every name a thread matches: a search through a million names
    // allocates nothing for them.
    thread_local std::string folded;
    folded.clear();
    AppendSearchFolded(folded, name);
    return folded.find(foldedNeedle) != std::string::npos;
}

SearchAnnouncement AnnounceNameSearch(std::string_view searchText) {
    SearchAnnouncement a;
    a.needle = NormalizeSearchText(searchText);
    a.logText = "Searching for any FileName attribute containing \"" + a.needle + "\"";
    a.statusText = "Searching for any FileName attributes containing \"" + a.needle + "\"";
    return a;
}

SearchOutcome FindNextByName(const std::vector<ResultRow>& rows, std::size_t currentRow, std::string_view searchText) {
    return FindNextByName(rows.size(), [&rows](std::size_t r) { return std::string_view(rows[r].cells[1]); }, currentRow,
                          searchText);
}

SearchOutcome FindNextByName(std::size_t rowCount, const CellOf& nameOf, std::size_t currentRow,
                             std::string_view searchText) {
    // folded is reused for each row: each view it returns is valid only until the next row is
    // asked for, and FindNextByFoldedName uses each view before that.
    std::string folded;
    return FindNextByFoldedName(
        rowCount,
        [&](std::size_t row) {
            folded.clear();
            AppendSearchFolded(folded, nameOf(row));
            return std::string_view(folded);
        },
        currentRow, searchText);
}

SearchOutcome FindNextByFoldedName(std::size_t rowCount, const CellOf& foldedNameOf, std::size_t currentRow,
                                   std::string_view searchText) {
    const std::string needle = NormalizeSearchText(searchText);
    SearchOutcome outcome;
    const std::size_t lastRow = rowCount;  // grid rows 1..lastRow are result rows
    // The search starts after the current row; a current row at or past the last one starts it
    // again from row 1. With 10 rows, current row 4 starts at 5 and current row 10 starts at 1. It
    // does not wrap: a search from row 5 never looks at rows 1 to 4.
    outcome.startRow = currentRow >= lastRow ? 1 : currentRow + 1;
    // An empty needle searches nothing and finds nothing.
    for (std::size_t r = outcome.startRow; !needle.empty() && r <= lastRow; ++r) {
        if (foldedNameOf(r - 1).find(needle) != std::string_view::npos) {
            outcome.foundRow = r;
            break;
        }
    }
    outcome.logColour = LogColour::Gray;
    if (outcome.foundRow) {
        outcome.logText = "Next Occurrence found on line #" + std::to_string(*outcome.foundRow);
    } else {
        outcome.logText = kSearchNoMatchMessage;
        // From row 1 or 2 nearly all rows were searched, so the plain message is shown. From
        // further on, the box names the start row and asks for a search from the beginning.
        if (outcome.startRow <= 2) {
            outcome.boxText = kSearchNoMatchMessage;
        } else {
            outcome.boxText = "Your search did not return any matches starting from line #" +
                              std::to_string(outcome.startRow) + "\r\nPlease try to search again from the beginning";
        }
    }
    return outcome;
}

namespace {
// Marks an id not yet folded. No stored pair can equal it, since the offset plus the length must
// fit in 32 bits.
constexpr std::uint64_t kNotFolded = ~std::uint64_t{0};
}  // namespace

std::string_view FoldedNames::Of(std::size_t id, std::string_view name) {
    // ASCII names are folded anew each time into scratch_, and only non-ASCII names are cached.
    // Either way, the view returned is valid only until the next call of Of or Clear, as either
    // can overwrite or move the buffer.
    if (IsAscii(name)) {
        scratch_.clear();
        AppendSearchFolded(scratch_, name);
        return scratch_;
    }
    // New slots are filled with kNotFolded.
    if (id >= where_.size()) where_.resize(id + 1, kNotFolded);
    if (where_[id] == kNotFolded) {
        const std::size_t offset = folded_.size();
        AppendSearchFolded(folded_, name);
        const std::size_t length = folded_.size() - offset;
        if (offset + length > UINT32_MAX) {
            // Past four gigabytes of folded names: this one is folded each time instead.
            folded_.resize(offset);
            scratch_.clear();
            AppendSearchFolded(scratch_, name);
            return scratch_;
        }
        // The offset is kept in the high 32 bits and the length in the low 32.
        where_[id] = static_cast<std::uint64_t>(offset) << 32 | length;
    }
    return std::string_view(folded_).substr(where_[id] >> 32, where_[id] & 0xFFFFFFFFu);
}

void FoldedNames::Clear() {
    // Forgets every folded name; ids are folded anew after it.
    where_ = {};
    folded_ = {};
    scratch_ = {};
}

SearchAnnouncement AnnounceLocationSearch(std::string_view searchText) {
    SearchAnnouncement a;
    // A location in any form the program writes or reads ("$1F800", "0x1F800", "1f800") is
    // announced as the grid shows it; other text as typed, folded.
    std::string_view digits = searchText;
    if (ParseLocation(searchText)) {
        while (static_cast<unsigned char>(digits.front()) <= ' ') digits.remove_prefix(1);
        if (digits.front() == '$') digits.remove_prefix(1);
        else if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits.remove_prefix(2);
    }
    // Text that is not a location is folded as typed and announced with "$" before it.
    a.needle = "$" + NormalizeSearchText(digits);
    a.logText = "Searching for the record corresponding to the Offset " + a.needle;
    a.statusText = a.logText;
    return a;
}

SearchOutcome FindByLocation(const std::vector<ResultRow>& rows, std::string_view searchText) {
    return FindByLocation(
        rows.size(), [&rows](std::size_t r) { return ParseLocation(rows[r].cells[0]).value_or(~std::uint64_t{0}); },
        searchText);
}

SearchOutcome FindByLocation(std::size_t rowCount, const LocationOf& locationOf, std::string_view searchText) {
    const std::optional<std::uint64_t> wanted = ParseLocation(searchText);
    SearchOutcome outcome;
    // A location search always looks from row 1 and stops at the first match.
    outcome.startRow = 1;
    for (std::size_t r = 1; wanted && r <= rowCount; ++r) {
        if (locationOf(r - 1) == *wanted) {
            outcome.foundRow = r;
            break;
        }
    }
    if (outcome.foundRow) {
        outcome.logText = kRecordFoundMessage;
        outcome.logColour = LogColour::Gray;
    } else {
        outcome.logText = kSearchNoMatchMessage;
        // A miss is logged in black and also shown in a box; a find is logged in gray.
        outcome.logColour = LogColour::Black;
        outcome.boxText = kSearchNoMatchMessage;
    }
    return outcome;
}

}  // namespace brevinor
