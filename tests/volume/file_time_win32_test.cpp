// Time stamps over Win32: the system's time zone (Wine takes it from TZ, which the test
// run sets to UTC) and the user's date and time formats.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "volume/FileTime.h"

namespace brevinor {
namespace {

// The expected values are UTC, so the test is skipped unless the system zone's bias is zero.
TEST(FileTimeWin32, KnownMomentsInUtc) {
    TIME_ZONE_INFORMATION zone{};
    if (::GetTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID || zone.Bias != 0) {
        GTEST_SKIP() << "the system's time zone is not UTC";
    }
    EXPECT_EQ(FileTimeToLocalDateTime(116444736000000000ULL), (LocalDateTime{1970, 1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(FileTimeToLocalDateTime(0), (LocalDateTime{1601, 1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(FileTimeToLocalDateTime(133536860556780000ULL), (LocalDateTime{2024, 2, 29, 13, 14, 15, 678}));
}

// UINT64_MAX must convert the same as the last stamp of 9999, whatever the local zone is. Only the
// UTC form is compared with a fixed date.
TEST(FileTimeWin32, StampsBeyondTheYear9999AreClampedNotGarbage) {
    const LocalDateTime converted = FileTimeToLocalDateTime(UINT64_MAX);
    EXPECT_EQ(converted, FileTimeToLocalDateTime(2'650'467'743'999'999'999ULL));
    EXPECT_EQ(FileTimeToUtcDateTime(UINT64_MAX), (LocalDateTime{9999, 12, 31, 23, 59, 59, 999}));
}

TEST(FileTimeWin32, UsersDateFormatWithTheTimeUnlessMidnight) {
    SYSTEMTIME day{};
    day.wYear = 2010;
    day.wMonth = 7;
    day.wDay = 14;
    wchar_t date[64] = {};
    // The expected date is whatever the user's short-date format gives, narrowed one wchar_t at a
    // time.
    ASSERT_NE(::GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &day, nullptr, date, 64, nullptr), 0);
    std::string expectedDate;
    for (const wchar_t* c = date; *c != 0; ++c) expectedDate.push_back(static_cast<char>(*c));  // digits and marks

    // At exactly midnight only the date is shown, even with 500 ms. A single second past midnight
    // already adds the time, and 18:05:09 starts with the date and a space.
    EXPECT_EQ(FormatDateTimeC({2010, 7, 14, 0, 0, 0, 500}), expectedDate);
    const std::string withTime = FormatDateTimeC({2010, 7, 14, 18, 5, 9, 0});
    EXPECT_EQ(withTime.rfind(expectedDate + " ", 0), 0u) << withTime;
    EXPECT_NE(withTime.find("05:09"), std::string::npos) << withTime;
    EXPECT_GT(FormatDateTimeC({2010, 7, 14, 0, 0, 1, 0}).size(), expectedDate.size());
}

}  // namespace
}  // namespace brevinor
