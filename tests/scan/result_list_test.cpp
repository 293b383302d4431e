// The result list: row cells, search text folding, sorting and both searches.
#include <gtest/gtest.h>

#include "scan/ResultList.h"
#include "volume/FileTime.h"

namespace brevinor {
namespace {

// Only the location and name cells vary between these rows; size and both dates are the same fixed
// text, so the sort and search tests below turn on those two cells alone.
ResultRow Row(std::string location, std::string name) {
    return ResultRow{{std::move(location), std::move(name), "1", "01/01/70", "01/01/70"}};
}

// Collects cell c of each row in order, so an expected order can be compared as one vector.
std::vector<std::string> Column(const std::vector<ResultRow>& rows, std::size_t c) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.cells[c]);
    return out;
}

TEST(ResultRow, CellsOfAListedRecord) {
    FoundFile f;
    // 3'221'241'856 is 0xC0004000, which the location cell shows as "$C0004000": upper-case
    // hexadecimal after a dollar sign.
    f.location = 3'221'241'856ULL;
    f.name = "a\r\nb.txt";
    f.size = 5'000'000'000ULL;
    f.creationTime = 116444736000000000ULL;  // 1970-01-01 00:00:00 UTC: the date alone
    // FILETIME counts 100-nanosecond ticks from 1601, so 10'000'000 ticks are one second; 3600 +
    // 120 + 3 = 3723 seconds after the 1970 epoch is 01:02:03.
    f.changeTime = 116444736000000000ULL + 10'000'000ULL * (3600 + 2 * 60 + 3);
    const ResultRow row = MakeResultRow(f);
    // The user's date format: "01/01/70" and "01/01/70 01:02:03" in the C locale (TZ=UTC).
    const std::string created = FormatDateTimeC({1970, 1, 1, 0, 0, 0, 0});
    // The expected dates come from FormatDateTimeC rather than literals, so the test follows that
    // formatter's output.
    const std::string changed = FormatDateTimeC({1970, 1, 1, 1, 2, 3, 0});
    EXPECT_EQ(row.cells[0], "$C0004000");
    EXPECT_EQ(row.cells[1], "a\r\nb.txt");  // the line break stays in the name cell
    EXPECT_EQ(row.cells[2], "5000000000");
    EXPECT_EQ(row.cells[3], created);
    EXPECT_EQ(row.cells[4], changed);
    // Every cell, the last one included, is followed by CRLF.
    EXPECT_EQ(RowText(row), "$C0004000\r\na\r\nb.txt\r\n5000000000\r\n" + created + "\r\n" + changed + "\r\n");
    // The key is the chosen column's cell, "@", then the whole row text, so rows with equal cells
    // in that column are ordered by the rest of the row.
    EXPECT_EQ(SortKey(row, 1), "a\r\nb.txt@" + RowText(row));
    EXPECT_EQ(SortKey(row, 0), "$C0004000@" + RowText(row));

    f.name.clear();
    f.size = 0xFFFFFFFFFFFFFFFFULL;
    // 0x10 is shown as "$10" with no zero padding, and the emptied name as a single blank.
    f.location = 0x10;
    const ResultRow odd = MakeResultRow(f);
    EXPECT_EQ(odd.cells[0], "$10");
    EXPECT_EQ(odd.cells[1], " ");
    EXPECT_EQ(odd.cells[2], "-1");  // shown as a signed 64-bit number

    EXPECT_EQ(HeaderRow().cells[0], "Record Location");
    EXPECT_EQ(HeaderRow().cells[4], "Last Change Date");
}

TEST(NormalizeSearchText, Table) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"abc.", "ABC "},                  // trimmed first, so the full stop becomes a trailing blank
        {"Été 2010", "ETE 2010"},
        {"  \t report 2010 \r\n", "REPORT 2010"},
        {"report.2010.doc", "REPORT 2010 DOC"},
        {"report_2010-doc", "REPORT_2010-DOC"},
        {"a\tb", "A B"},                   // inner control characters become blanks
        {"àäâãçéèêëìïîôöòûüùÿ", "AAAACEEEEIIIOOOUUUY"},
        {"ÁÀÄÂÃÉÈÊËÍÎÌÔÖÒÓÕÜÛÙÚÝ", "AAAAAEEEEIIIOOOOOUUUUY"},
        {"áíóõúýñ", "AIOOUYN"},
        {"ÇÏŸ", "CIY"},
        {"e\xCC\x81t\xC3\xA9", "ETE"},     // a decomposed accent goes as a composed one does
        {"a«b»c±d¼", "A B C D "},         // Latin-1's signs are blanks, as ASCII's punctuation
        {"ﬁＡ①", "FIA1"},                // ligatures, full-width and circled forms
        {"日本語.txt", "日本語 TXT"},
        {"\xF0\x9F\x98\x80x", "\xF0\x9F\x98\x80X"},  // a character outside the basic plane stays
        {"Straße ĳ Ωmega", "STRAßE IJ ΩMEGA"},
        {"", ""},
        {" \t ", ""},
    };
    // Printing the input on failure names the case that failed.
    for (const auto& [in, out] : cases) EXPECT_EQ(NormalizeSearchText(in), out) << in;
}

TEST(SortResultRows, ByNameIgnoresCaseAndTiesGoByLocation) {
    std::vector<ResultRow> rows = {Row("$400", "b.txt"), Row("$800", "A.txt"), Row("$C00", "c.txt"),
                                   Row("$1000", "a.TXT")};
    SortResultRows(rows, 1);
    EXPECT_EQ(Column(rows, 1), (std::vector<std::string>{"a.TXT", "A.txt", "b.txt", "c.txt"}));
    // "a.TXT" and "A.txt" tie when case is ignored and are then ordered by location as text:
    // "$1000" comes before "$800" because '1' sorts before '8'.
    EXPECT_EQ(Column(rows, 0), (std::vector<std::string>{"$1000", "$800", "$400", "$C00"}));
}

TEST(SortResultRows, ByLocationComparesText) {
    std::vector<ResultRow> rows = {Row("$FFFFC00", "x"), Row("$10000000", "y"), Row("$C00", "z"), Row("$400", "w")};
    SortResultRows(rows, 0);
    // Locations are compared as text, not as numbers: "$10000000" comes first because '1' sorts
    // before '4'.
    EXPECT_EQ(Column(rows, 0), (std::vector<std::string>{"$10000000", "$400", "$C00", "$FFFFC00"}));
}

TEST(SortResultRows, NeverChangesACellAndUsesTheInjectedComparison) {
    const std::vector<ResultRow> original = {Row("$400", "line\r\nbreak"), Row("$800", "@at"), Row("$C00", " ")};
    std::vector<ResultRow> rows = original;
    SortResultRows(rows, 1, CompareIgnoreCase);
    // A permutation of the original rows shows the sort only reorders rows and never alters a
    // cell.
    EXPECT_TRUE(std::is_permutation(rows.begin(), rows.end(), original.begin()));

    // The default sort and the same comparison given explicitly agree.
    std::vector<ResultRow> explicitSort = original;
    SortResultRows(rows, 1);
    SortResultRows(explicitSort, 1, CompareIgnoreCase);
    EXPECT_EQ(rows, explicitSort);

    // An injected comparison decides the order.
    const TextCompare reverse = [](std::string_view a, std::string_view b) { return -CompareIgnoreCase(a, b); };
    std::vector<ResultRow> names = {Row("$400", "b"), Row("$800", "a"), Row("$C00", "c")};
    SortResultRows(names, 1, reverse);
    EXPECT_EQ(Column(names, 1), (std::vector<std::string>{"c", "b", "a"}));
    std::vector<ResultRow> empty;
    SortResultRows(empty, 1);
    EXPECT_TRUE(empty.empty());
}

TEST(NameSearch, AnnouncesTheFoldedNeedle) {
    // The needle is trimmed, stripped of accents and put in upper case. The log text says
    // "attribute" and the status text "attributes".
    const SearchAnnouncement a = AnnounceNameSearch(" été ");
    EXPECT_EQ(a.needle, "ETE");
    EXPECT_EQ(a.logText, "Searching for any FileName attribute containing \"ETE\"");
    EXPECT_EQ(a.statusText, "Searching for any FileName attributes containing \"ETE\"");
}

TEST(NameSearch, Table) {
    const std::vector<ResultRow> rows = {
        Row("$400", "Été.txt"),         // line 1
        Row("$800", "report_2010.doc"),  // 2
        Row("$C00", "report-2010.doc"),  // 3
        Row("$1000", "report.2010.doc"), // 4
        Row("$1400", "abc"),            // 5
        Row("$1800", "zzz"),            // 6
        Row("$1C00", "zzz"),            // 7
    };
    // Searching on from row 5 finds nothing, and the box names line #6, the row after the selected
    // one.
    const std::string wrapBox =
        "Your search did not return any matches starting from line #6\r\nPlease try to search again from the beginning";
    // current is the selected row (0 for none), start is the row the search began at, found is the
    // matching row, and box is the message box text, if any.
    struct Case {
        std::size_t current;
        std::string text;
        std::optional<std::size_t> found;
        std::size_t start;
        std::optional<std::string> box;
    };
    // start is current + 1, except that current 0 or the last row (7) starts again at row 1. For
    // example, {2, "zzz"} starts at 3 and finds row 6, and {6, "zzz"} finds row 7. "report 2010"
    // finds only row 4, because the full stop folds to a blank while "_" and "-" stay.
    const std::vector<Case> cases = {
        {0, "été", 1, 1, std::nullopt},
        {1, "été", std::nullopt, 2, "Your search did not match any records"},  // right after a scan
        {7, "été", 1, 1, std::nullopt},                                         // from the last row: from row 1
        {0, "report 2010", 4, 1, std::nullopt},
        {0, "report_2010", 2, 1, std::nullopt},
        {2, "á", 5, 3, std::nullopt},  // the accent is ignored: the "a" of "abc"
        {5, "abc", std::nullopt, 6, wrapBox},
        {0, "", std::nullopt, 1, "Your search did not match any records"},
        {0, "   ", std::nullopt, 1, "Your search did not match any records"},
        {2, "zzz", 6, 3, std::nullopt},
        {6, "zzz", 7, 7, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " from " + std::to_string(c.current));
        const SearchOutcome o = FindNextByName(rows, c.current, c.text);
        EXPECT_EQ(o.foundRow, c.found);
        EXPECT_EQ(o.startRow, c.start);
        EXPECT_EQ(o.boxText, c.box);
        // The name search always logs in gray, unlike a failed location search, which logs in
        // black.
        EXPECT_EQ(o.logColour, LogColour::Gray);
        EXPECT_EQ(o.logText, c.found ? "Next Occurrence found on line #" + std::to_string(*c.found)
                                     : "Your search did not match any records");
    }
}

TEST(NameSearch, EmptyAndSingleRowLists) {
    // An empty list finds nothing and shows the no-match box.
    const SearchOutcome none = FindNextByName({}, 0, "a");
    EXPECT_FALSE(none.foundRow);
    EXPECT_EQ(none.boxText, "Your search did not match any records");

    const std::vector<ResultRow> one = {Row("$400", "alpha")};
    // In a one-row list, row 1 is also the last row, so the search starts again at row 1 and finds
    // it.
    EXPECT_EQ(FindNextByName(one, 1, "alp").foundRow, 1u);  // the selected last row: from row 1
}

// Every script folds case and accents, and a character the names do not hold matches none
// of them: a blank never stands in for it.
TEST(NameSearch, EveryScriptFoldsCaseAndAccentsAndKeepsItsCharacters) {
    const std::vector<std::string> names = {
        "日本語のファイル名.txt", "ελληνικά.txt", "Ωmega report.doc", "ПРИВЕТ мир.txt", "Ёлка.jpg",
        "Été 2010.txt",           "a😀b.png",     "한글 문서.hwp",    "カタログ.pdf",  "plain name.txt",
    };
    struct Case {
        std::string needle;
        std::vector<std::string> found;
    };
    const std::vector<Case> cases = {
        {"Ω", {"Ωmega report.doc"}},
        {"\xE2\x84\xA6", {"Ωmega report.doc"}},  // the ohm sign is the letter omega
        {"ΕΛΛΗΝΙΚΑ", {"ελληνικά.txt"}},
        {"ελληνικα", {"ελληνικά.txt"}},
        {"ΩMEGA", {"Ωmega report.doc"}},
        {"привет МИР", {"ПРИВЕТ мир.txt"}},
        {"елка", {"Ёлка.jpg"}},  // the diaeresis of Ё is an accent
        {"ファイル", {"日本語のファイル名.txt"}},
        {"日本", {"日本語のファイル名.txt"}},
        {"中文", {}},
        {"ガ", {}},  // a voicing mark changes the kana: "カ" is another letter
        {"カタログ", {"カタログ.pdf"}},
        {"été", {"Été 2010.txt"}},
        {"ÉTÉ 2010", {"Été 2010.txt"}},
        {"ETE", {"Été 2010.txt"}},
        {"😀", {"a😀b.png"}},
        {"😃", {}},
        {"\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB\xE1\x84\x80\xE1\x85\xB3\xE1\x86\xAF", {"한글 문서.hwp"}},  // decomposed jamo
        {"ПРИВЕТ", {"ПРИВЕТ мир.txt"}},
    };
    for (const Case& c : cases) {
        // The needle is folded once, as the real search does; NameMatches gets the unfolded name
        // and the folded needle.
        const std::string needle = NormalizeSearchText(c.needle);
        std::vector<std::string> found;
        for (const std::string& name : names) {
            if (NameMatches(name, needle)) found.push_back(name);
        }
        EXPECT_EQ(found, c.found) << c.needle;
    }
    EXPECT_EQ(AnnounceNameSearch("ελληνικά").needle, "ΕΛΛΗΝΙΚΑ");
    // Lower-case sigma, final sigma and capital sigma all fold alike.
    EXPECT_EQ(NormalizeSearchText("σίσυφος"), NormalizeSearchText("ΣΊΣΥΦΟΣ"));  // final sigma too
}

TEST(LocationSearch, EveryFormOfALocation) {
    const std::vector<ResultRow> rows = {Row("$400", "a"), Row("$C0004000", "b"), Row("$1F800", "c")};
    EXPECT_EQ(AnnounceLocationSearch(" c0004000 ").logText, "Searching for the record corresponding to the Offset $C0004000");
    EXPECT_EQ(AnnounceLocationSearch("c0004000").statusText,
              "Searching for the record corresponding to the Offset $C0004000");
    // A location needle becomes upper-case hexadecimal after a single dollar sign.
    EXPECT_EQ(AnnounceLocationSearch("$1f800").needle, "$1F800");
    EXPECT_EQ(AnnounceLocationSearch(" 0x1F800").needle, "$1F800");
    // Text that is not a location is folded as a name would be and given the dollar sign.
    EXPECT_EQ(AnnounceLocationSearch("report.doc").needle, "$REPORT DOC");  // not a location: as typed
    // Accepted forms: an optional "$", "0x", "0X" or leading "0", hexadecimal digits in either
    // case, and blanks or tabs around them. Each form finds its row, logs in gray and opens no
    // box.
    const std::vector<std::pair<std::string, std::size_t>> found = {
        {"c0004000", 2}, {"C0004000", 2}, {"  C0004000\t", 2}, {"$C0004000", 2}, {"0xC0004000", 2},
        {"0XC0004000", 2}, {"0C0004000", 2}, {"$1F800", 3}, {"0x1f800", 3}, {"400", 1}, {"$400", 1},
    };
    for (const auto& [text, row] : found) {
        const SearchOutcome o = FindByLocation(rows, text);
        EXPECT_EQ(o.foundRow, row) << text;
        EXPECT_EQ(o.logText, "File Record Found");
        EXPECT_EQ(o.logColour, LogColour::Gray);
        EXPECT_FALSE(o.boxText);
    }
    // None of these texts finds a row: blanks inside, a trailing "h", doubled prefixes, or a value
    // no row holds.
    for (const std::string text : {"", "$", "0x", "$ 400", "400h", "$$400", "0x0x400", "C00", "8000000000000000"}) {
        const SearchOutcome o = FindByLocation(rows, text);
        EXPECT_FALSE(o.foundRow) << text;
        EXPECT_EQ(o.logText, "Your search did not match any records");
        EXPECT_EQ(o.logColour, LogColour::Black);
        EXPECT_EQ(o.boxText, "Your search did not match any records");
    }
    // An empty list finds nothing, even for a location a row could hold.
    EXPECT_FALSE(FindByLocation({}, "400").foundRow);
}

}  // namespace
}  // namespace brevinor
