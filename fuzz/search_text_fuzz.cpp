// The result list's text handling on arbitrary bytes: folding, name and location
// searches, and sorting rows whose names hold anything.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/TextFormat.h"
#include "scan/ResultList.h"

namespace {
std::size_t CodePoints(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < s.size(); ++n) brevinor::DecodeUtf8(s, pos);
    return n;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brevinor;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string folded = NormalizeSearchText(text);
    for (const char c : folded) {
        const bool kept = c == ' ' || c == '-' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
        if (!kept) __builtin_trap();
    }
    if (CodePoints(folded) > CodePoints(text)) __builtin_trap();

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
