// Local time and the user's date format: the system's time zone rules and the user's
// settings, behind one seam (localtime_r and strftime on Linux; the time zone calls and
// GetDateFormatEx/GetTimeFormatEx on Windows).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace brevinor {

// The local calendar time of a moment given in seconds since 1970-01-01 00:00 UTC, in
// the fields of a std::tm (tm_isdst is left as the system says). False when the system
// cannot convert that moment; local is then unspecified.
bool ToLocalTime(std::int64_t unixSeconds, std::tm& local);

// The date as the user writes a short date, then, when withTime, a blank and the time as
// the user writes a long time. Reads tm_year, tm_mon, tm_mday, tm_hour, tm_min, tm_sec
// and tm_wday.
std::string FormatUserDateTime(const std::tm& local, bool withTime);

}  // namespace brevinor
