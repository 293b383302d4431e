#include "volume/FileTime.h"

#include <array>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <ctime>

#include "common/FileTimeEpoch.h"
#include "platform/LocalTime.h"

namespace brevinor {
namespace {

// 9999-12-31 23:59:59.9999999 UTC as a time stamp: the last moment the program shows.
constexpr std::uint64_t kLastFileTime = 2'650'467'743'999'999'999ULL;

std::uint64_t Clamp(std::uint64_t fileTime) { return fileTime > kLastFileTime ? kLastFileTime : fileTime; }

// Days since 1970-01-01 to a proleptic Gregorian civil date.
void CivilFromDays(std::int64_t days, int& year, int& month, int& day) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

LocalDateTime FromUnixSeconds(std::int64_t seconds, int millisecond) {
    LocalDateTime out;
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    CivilFromDays(days, out.year, out.month, out.day);
    out.hour = static_cast<int>(rest / 3600);
    out.minute = static_cast<int>(rest / 60 % 60);
    out.second = static_cast<int>(rest % 60);
    out.millisecond = millisecond;
    return out;
}

LocalDateTime FromTm(const std::tm& tm, int millisecond) {
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millisecond};
}

std::tm ToTm(const LocalDateTime& value) {
    std::tm tm{};
    tm.tm_year = value.year - 1900;
    tm.tm_mon = value.month - 1;
    tm.tm_mday = value.day;
    tm.tm_hour = value.hour;
    tm.tm_min = value.minute;
    tm.tm_sec = value.second;
    tm.tm_isdst = -1;
    // Day of the week for formats that show it (Zeller-free: from days since 1970).
    const int y = value.month <= 2 ? value.year - 1 : value.year;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (value.month + (value.month > 2 ? -3 : 9)) + 2) / 5 + value.day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long long days = static_cast<long long>(era) * 146097 + doe - 719468;
    tm.tm_wday = static_cast<int>(((days % 7) + 11) % 7);
    return tm;
}

}  // namespace

LocalDateTime FileTimeToUtcDateTime(std::uint64_t fileTime) {
    fileTime = Clamp(fileTime);
    const auto seconds = static_cast<std::int64_t>(fileTime / kTicksPerSecond) - kSecondsFrom1601To1970;
    return FromUnixSeconds(seconds, static_cast<int>(fileTime % kTicksPerSecond / 10'000));
}

LocalDateTime FileTimeToLocalDateTime(std::uint64_t fileTime) {
    fileTime = Clamp(fileTime);
    const auto seconds = static_cast<std::int64_t>(fileTime / kTicksPerSecond) - kSecondsFrom1601To1970;
    const int millisecond = static_cast<int>(fileTime % kTicksPerSecond / 10'000);
    std::tm tm{};
    if (ToLocalTime(seconds, tm)) return FromTm(tm, millisecond);
    return FromUnixSeconds(seconds, millisecond);  // no zone data for that moment: show UTC
}

LocalDateTime CurrentLocalDateTime() {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    const std::int64_t milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
    const std::int64_t seconds = milliseconds / 1000;
    const int millisecond = static_cast<int>(milliseconds % 1000);
    std::tm tm{};
    if (ToLocalTime(seconds, tm)) return FromTm(tm, millisecond);
    return FromUnixSeconds(seconds, millisecond);
}

std::string FormatDateTimeC(const LocalDateTime& value) {
    const std::tm tm = ToTm(value);
    const bool midnight = value.hour == 0 && value.minute == 0 && value.second == 0;
    return FormatUserDateTime(tm, !midnight);
}

namespace {

// "00" to "99", two characters each.
constexpr auto kTwoDigits = [] {
    std::array<char, 200> digits{};
    for (int i = 0; i < 100; ++i) {
        digits[2 * i] = static_cast<char>('0' + i / 10);
        digits[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return digits;
}();

// Writes value (0..99) as two digits at at.
void PutTwoDigits(char* at, std::uint64_t value) { std::memcpy(at, &kTwoDigits[2 * value], 2); }

}  // namespace

void Iso8601UtcWriter::Append(std::string& out, std::uint64_t fileTime) {
    // Written into a stack buffer from a table of digit pairs: a scan listing prints two
    // of these per file, and gmtime and snprintf would cost several times the rest of a
    // line.
    fileTime = Clamp(fileTime);
    const std::uint64_t seconds = fileTime / kTicksPerSecond;
    const std::uint64_t day = seconds / 86400;  // since 1601-01-01
    char text[28];
    if (day != day_) {
        // Days since 1970-01-01: less the 134,774 days from 1601; 1601 is the first year.
        int year = 1601, month = 1, dayOfMonth = 1;
        CivilFromDays(static_cast<std::int64_t>(day) - kSecondsFrom1601To1970 / 86400, year, month, dayOfMonth);
        const auto y = static_cast<std::uint64_t>(year);  // 1601..9999 after the clamp
        PutTwoDigits(text, y / 100);
        PutTwoDigits(text + 2, y % 100);
        text[4] = '-';
        PutTwoDigits(text + 5, static_cast<std::uint64_t>(month));
        text[7] = '-';
        PutTwoDigits(text + 8, static_cast<std::uint64_t>(dayOfMonth));
        // Kept from the line itself rather than read back from the fresh date: a read of
        // bytes just written in pieces stalls the processor.
        std::memcpy(date_, text, sizeof date_);
        day_ = day;
    } else {
        std::memcpy(text, date_, sizeof date_);
    }
    const std::uint64_t secondOfDay = seconds - day * 86400;
    const std::uint64_t ticks = fileTime - seconds * kTicksPerSecond;  // below the second, 0..9,999,999
    text[10] = 'T';
    PutTwoDigits(text + 11, secondOfDay / 3600);
    text[13] = ':';
    PutTwoDigits(text + 14, secondOfDay / 60 % 60);
    text[16] = ':';
    PutTwoDigits(text + 17, secondOfDay % 60);
    text[19] = '.';
    text[20] = static_cast<char>('0' + ticks / 1'000'000);
    const std::uint64_t belowTenth = ticks % 1'000'000;
    PutTwoDigits(text + 21, belowTenth / 10'000);
    PutTwoDigits(text + 23, belowTenth / 100 % 100);
    PutTwoDigits(text + 25, belowTenth % 100);
    text[27] = 'Z';
    out.append(text, sizeof text);
}

void AppendFileTimeIso8601Utc(std::string& out, std::uint64_t fileTime) { Iso8601UtcWriter().Append(out, fileTime); }

std::string FileTimeToIso8601Utc(std::uint64_t fileTime) {
    std::string text;
    text.reserve(28);
    AppendFileTimeIso8601Utc(text, fileTime);
    return text;
}

}  // namespace brevinor
