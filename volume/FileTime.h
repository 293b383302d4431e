// NTFS time stamps: 100-nanosecond intervals since 1 January 1601, 00:00 UTC.
#pragma once

#include <cstdint>
#include <string>

namespace brevinor {

// Calendar fields of a date-time. Always fully set.
struct LocalDateTime {
    int year = 1601;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;

    friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

// The time stamp in the system's local time zone. A stamp beyond what the system can
// convert (past the year 9999) is clamped to 9999-12-31 23:59:59.999 UTC first, so the
// result is always defined.
LocalDateTime FileTimeToLocalDateTime(std::uint64_t fileTime);

// The time stamp in UTC.
LocalDateTime FileTimeToUtcDateTime(std::uint64_t fileTime);

// The current local date and time.
LocalDateTime CurrentLocalDateTime();

// The date-time as the user's short date, then, unless hour, minute and second are all
// zero, a blank and the user's long time (platform/LocalTime.h).
std::string FormatDateTimeC(const LocalDateTime& value);

// ISO 8601 UTC with 100-ns precision and a trailing Z, e.g. 2024-05-01T12:34:56.1234567Z.
// The date comes from the day number by arithmetic alone (no gmtime, no time zone lock),
// and a stamp past the year 9999 is clamped as above.
std::string FileTimeToIso8601Utc(std::uint64_t fileTime);
// The same 28 characters appended to out, for a caller that formats a line per file into
// one reused string: no allocation of its own.
void AppendFileTimeIso8601Utc(std::string& out, std::uint64_t fileTime);

}  // namespace brevinor
