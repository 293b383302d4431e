// The result list's text handling on arbitrary bytes: folding, name and location
// searches, and sorting rows whose names hold anything.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/TextFormat.h"
#include "scan/ResultList.h"

namespace {
std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brevinor;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string folded = NormalizeSearchText(text);
    // ASCII comes out as upper-case letters, digits, "-", "_" and blanks only; whatever
    // else the text holds is kept, folded.
    for (const char c : folded) {
        const auto byte = static_cast<unsigned char>(c);
        const bool kept = byte >= 0x80 || c == ' ' || c == '-' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
        if (!kept) __builtin_trap();
    }
    // A folded text folds to itself: a needle and a name meet in one form.
    if (NormalizeSearchText(folded) != TrimBlanks(folded)) __builtin_trap();
    if (!TrimBlanks(folded).empty() && !NameMatches(text, TrimBlanks(folded))) __builtin_trap();

    // Rows named by the pieces of the input between NUL bytes.
    std::vector<ResultRow> rows;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == 0) {
            ResultRow row;
            row.cells[0] = FormatLocation(rows.size() * 1024);
            row.cells[1] = std::string(text.substr(start, i - start));
            rows.push_back(row);
            start = i + 1;
        }
    }
    std::vector<ResultRow> sorted = rows;
    SortResultRows(sorted, 1);
    SortResultRows(sorted, 0);
    if (sorted.size() != rows.size()) __builtin_trap();
    FindNextByName(rows, 0, text);
    FindNextByName(rows, rows.size(), text);
    FindByLocation(rows, text);
    return 0;
}
