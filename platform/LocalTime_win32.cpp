// Local time over Win32: SystemTimeToTzSpecificLocalTime applies the rules of the
// system's time zone for the year of the moment (so a summer date in an old year gets
// that year's daylight saving time), and the user's short date and long time formats
// come from GetDateFormatEx and GetTimeFormatEx.
#include <windows.h>

#include "common/FileTimeEpoch.h"
#include "platform/LocalTime.h"
#include "platform/WideText_win32.h"

namespace brevinor {
namespace {

// SYSTEMTIME holds years up to 30827; the program shows none past 9999.
constexpr std::int64_t kLastSecondSince1601 = 910'692'730'085;

SYSTEMTIME ToSystemTime(const std::tm& tm) {
    SYSTEMTIME time{};
    time.wYear = static_cast<WORD>(tm.tm_year + 1900);
    time.wMonth = static_cast<WORD>(tm.tm_mon + 1);
    time.wDay = static_cast<WORD>(tm.tm_mday);
    time.wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    time.wHour = static_cast<WORD>(tm.tm_hour);
    time.wMinute = static_cast<WORD>(tm.tm_min);
    time.wSecond = static_cast<WORD>(tm.tm_sec);
    return time;
}

}  // namespace

bool ToLocalTime(std::int64_t unixSeconds, std::tm& local) {
    if (unixSeconds < -kSecondsFrom1601To1970 || unixSeconds > kLastSecondSince1601 - kSecondsFrom1601To1970) {
        return false;
    }
    const auto ticks = static_cast<std::uint64_t>(unixSeconds + kSecondsFrom1601To1970) * kTicksPerSecond;
    FILETIME fileTime{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME utc{}, time{};
    if (!::FileTimeToSystemTime(&fileTime, &utc) || !::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &time)) {
        return false;
    }
    local = std::tm{};
    local.tm_year = time.wYear - 1900;
    local.tm_mon = time.wMonth - 1;
    local.tm_mday = time.wDay;
    local.tm_wday = time.wDayOfWeek;
    local.tm_hour = time.wHour;
    local.tm_min = time.wMinute;
    local.tm_sec = time.wSecond;
    local.tm_isdst = -1;
    return true;
}

std::string FormatUserDateTime(const std::tm& local, bool withTime) {
    const SYSTEMTIME time = ToSystemTime(local);
    wchar_t date[128] = {};
    if (::GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &time, nullptr, date, 128, nullptr) == 0) {
        return {};
    }
    std::string text = Narrow(date);
    if (!withTime) return text;
    wchar_t clock[128] = {};
    if (::GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &time, nullptr, clock, 128) != 0) text += " " + Narrow(clock);
    return text;
}

}  // namespace brevinor
