/*
 * Turns a FileFilter into a FileMatcher that tests found files, and parses the forms a user types
 * for its criteria: a keyword into a RowSource, byte sizes with binary unit suffixes, and ISO
 * dates into raw NTFS time. The matcher folds its name and folder texts once, at construction, so
 * each Matches call only compares. The date parser builds on DaysFromCivil, IsLeap and Digits,
 * which are local to this file.
 */
#include "scan/FileFilter.h"

#include <algorithm>
#include <cctype>

#include "common/CheckedMath.h"
#include "common/FileTimeEpoch.h"
#include "scan/ResultList.h"

namespace brevinor {
namespace {


// Passes through unsigned char because std::tolower is undefined for negative values other than
// EOF, which bytes of UTF-8 names would give.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Days from 1970-01-01 to a proleptic Gregorian date (month 1..12).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Counts years from March so that February, with its leap day, comes last; era is the 400-year
    // cycle of 146097 days, rounded down for negative years. Check: 1970-01-01 gives y 1969, era
    // 4, yoe 369, doy 306 and doe 135080, so 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Reads exactly width digits at pos.
std::optional<int> Digits(std::string_view text, std::size_t& pos, std::size_t width) {
    // On failure pos stays where it was; only a full run of width ASCII digits moves it on.
    if (pos + width > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    pos += width;
    return value;
}

}  // namespace

FileMatcher::FileMatcher(FileFilter filter) : filter_(std::move(filter)) {
    // Folded once here so that Matches compares against ready texts; an unset criterion leaves its
    // string empty and unused.
    if (filter_.nameContains) name_ = NormalizeSearchText(*filter_.nameContains);
    if (filter_.folderContains) folder_ = NormalizeSearchText(*filter_.folderContains);
}

bool FileMatcher::Matches(const FoundFile& f) const {
    // Criteria are checked in order and the first that fails rejects the file; an unset optional
    // or an empty list never rejects.
    if (filter_.nameContains && !NameMatches(f.name, name_)) return false;
    if (filter_.folderContains && !NameMatches(f.folder, folder_)) return false;
    if (filter_.minSize && f.size < *filter_.minSize) return false;
    if (filter_.maxSize && f.size > *filter_.maxSize) return false;
    if (filter_.modifiedFrom && f.changeTime < *filter_.modifiedFrom) return false;
    if (filter_.modifiedBefore && f.changeTime >= *filter_.modifiedBefore) return false;
    // Only the condition's state is compared; sources works the same way when it is non-empty.
    if (!filter_.conditions.empty() &&
        std::find(filter_.conditions.begin(), filter_.conditions.end(), f.condition.state) == filter_.conditions.end()) {
        return false;
    }
    if (!filter_.sources.empty() &&
        std::find(filter_.sources.begin(), filter_.sources.end(), f.source) == filter_.sources.end()) {
        return false;
    }
    return true;
}

std::optional<RowSource> RowSourceFromKeyword(std::string_view keyword) {
    for (const RowSource s : {RowSource::Mft, RowSource::Carved, RowSource::Index, RowSource::Journal, RowSource::Snapshot}) {
        if (keyword == RowSourceKeyword(s)) return s;
    }
    return std::nullopt;
}

// Example: "1.5M" reads whole 1, fraction 5 with scale 10 and unit 2^20, so bytes = 1048576 + 5 *
// 1048576 / 10 = 1572864. ".5K" gives 512, and "." alone fails because no digit was read.
std::optional<std::uint64_t> ParseByteSize(std::string_view text) {
    std::size_t pos = 0;
    std::uint64_t whole = 0;
    std::size_t digits = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos, ++digits) {
        // Checked arithmetic, so "18446744073709551616" fails instead of wrapping around.
        if (!CheckedMul(whole, std::uint64_t{10}, whole) ||
            !CheckedAdd(whole, static_cast<std::uint64_t>(text[pos] - '0'), whole)) {
            return std::nullopt;
        }
    }
    // An optional fraction, up to nine digits (enough for a byte of a gigabyte).
    std::uint64_t fraction = 0;
    std::uint64_t fractionScale = 1;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos, ++digits) {
            // A tenth fractional digit makes the whole parse fail; it is not dropped.
            if (fractionScale >= 1'000'000'000) return std::nullopt;
            fraction = fraction * 10 + static_cast<std::uint64_t>(text[pos] - '0');
            fractionScale *= 10;
        }
    }
    if (digits == 0) return std::nullopt;
    std::uint64_t unit = 1;
    std::string suffix;
    for (; pos < text.size(); ++pos) suffix += Lower(text[pos]);
    // No suffix or a lone "b" keeps unit 1. Otherwise the first letter picks the power of 1024,
    // and only "", "b" or "ib" may follow it, so "KiB" and "k" pass but "kbytes" fails.
    if (!suffix.empty() && suffix != "b") {
        static constexpr std::string_view kUnits = "kmgt";
        const std::size_t power = kUnits.find(suffix[0]);
        const std::string_view rest = std::string_view(suffix).substr(1);
        if (power == std::string_view::npos || !(rest.empty() || rest == "b" || rest == "ib")) return std::nullopt;
        unit = std::uint64_t{1} << (10 * (power + 1));
    }
    std::uint64_t bytes = 0;
    if (!CheckedMul(whole, unit, bytes)) return std::nullopt;
    // unit <= 2^40 and fraction < 10^9 < 2^30: the product fits.
    if (!CheckedAdd(bytes, fraction * unit / fractionScale, bytes)) return std::nullopt;
    // "1.5" with no unit fails, while "2.0" passes as 2 because its fraction is zero.
    if (fractionScale > 1 && unit == 1 && fraction != 0) return std::nullopt;  // no part bytes
    return bytes;
}

std::optional<std::uint64_t> ParseIsoDateTime(std::string_view text) {
    std::size_t pos = 0;
    const auto year = Digits(text, pos, 4);
    if (!year || pos >= text.size() || text[pos++] != '-') return std::nullopt;
    const auto month = Digits(text, pos, 2);
    if (!month || pos >= text.size() || text[pos++] != '-') return std::nullopt;
    const auto day = Digits(text, pos, 2);
    if (!day) return std::nullopt;
    int hour = 0, minute = 0, second = 0;
    if (pos < text.size() && (text[pos] == 'T' || text[pos] == 't' || text[pos] == ' ')) {
        ++pos;
        const auto h = Digits(text, pos, 2);
        if (!h || pos >= text.size() || text[pos++] != ':') return std::nullopt;
        const auto m = Digits(text, pos, 2);
        if (!m) return std::nullopt;
        hour = *h;
        minute = *m;
        if (pos < text.size() && text[pos] == ':') {
            ++pos;
            const auto s = Digits(text, pos, 2);
            if (!s) return std::nullopt;
            second = *s;
        }
    }
    // A trailing Z is optional; any other leftover text fails, so "+02:00" is rejected.
    if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) ++pos;
    if (pos != text.size()) return std::nullopt;
    static constexpr int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The 1601 floor keeps the day count plus kSecondsFrom1601To1970 from going negative before
    // the sum is made unsigned.
    if (*year < 1601 || *month < 1 || *month > 12 || *day < 1) return std::nullopt;
    // February has 29 days only in a leap year, so 1900-02-29 fails and 2000-02-29 passes.
    const int monthDays = kDaysInMonth[*month - 1] + (*month == 2 && IsLeap(*year) ? 1 : 0);
    if (*day > monthDays || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    const std::int64_t unixSeconds = DaysFromCivil(*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day)) * 86400 +
                                     hour * 3600 + minute * 60 + second;
    // Example: "1970-01-01" gives unixSeconds 0, so the result is kSecondsFrom1601To1970 *
    // kTicksPerSecond.
    return static_cast<std::uint64_t>(unixSeconds + kSecondsFrom1601To1970) * kTicksPerSecond;
}

}  // namespace brevinor
