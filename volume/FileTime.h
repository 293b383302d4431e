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
// The same 28 characters appended to out: no allocation of its own.
void AppendFileTimeIso8601Utc(std::string& out, std::uint64_t fileTime);

// Appends the same text for a caller that writes many stamps, such as a scan listing: the
// date of the last day written is kept, and the times of a listing mostly fall on a few
// days (a file's own stamps nearly always share one), so the calendar is worked out only
// when the day changes. One writer per thread.
class Iso8601UtcWriter {
public:
    void Append(std::string& out, std::uint64_t fileTime);

private:
    std::uint64_t day_ = UINT64_MAX;  // days since 1601-01-01 of date_; none yet
    char date_[10] = {};              // "YYYY-MM-DD"
};

}  // namespace brevinor
