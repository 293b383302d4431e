#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "volume/FileTime.h"

namespace brevinor {
namespace {

class FileTimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

TEST_F(FileTimeTest, KnownMoments) {
    EXPECT_EQ(FileTimeToLocalDateTime(116444736000000000ULL), (LocalDateTime{1970, 1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(FileTimeToLocalDateTime(0), (LocalDateTime{1601, 1, 1, 0, 0, 0, 0}));
    // 2024-02-29 13:14:15.678 UTC
    EXPECT_EQ(FileTimeToLocalDateTime(133536860556780000ULL), (LocalDateTime{2024, 2, 29, 13, 14, 15, 678}));
    EXPECT_EQ(FileTimeToIso8601Utc(133536860556780001ULL), "2024-02-29T13:14:15.6780001Z");
}

TEST_F(FileTimeTest, LocalTimeFollowsTheSystemZone) {
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    EXPECT_EQ(FileTimeToLocalDateTime(116444736000000000ULL), (LocalDateTime{1970, 1, 1, 1, 0, 0, 0}));
}

TEST_F(FileTimeTest, StampsBeyondTheYear9999AreClampedNotGarbage) {
    const LocalDateTime last{9999, 12, 31, 23, 59, 59, 999};
    EXPECT_EQ(FileTimeToLocalDateTime(UINT64_MAX), last);
    EXPECT_EQ(FileTimeToLocalDateTime(0x8000000000000000ULL), last);
    EXPECT_EQ(FileTimeToIso8601Utc(UINT64_MAX), "9999-12-31T23:59:59.9999999Z");
}

TEST_F(FileTimeTest, FormatCShowsTheDateAloneAtMidnight) {
    // C locale: %x is MM/DD/YY and %X is HH:MM:SS.
    EXPECT_EQ(FormatDateTimeC({2010, 7, 14, 0, 0, 0, 500}), "07/14/10");
    EXPECT_EQ(FormatDateTimeC({2010, 7, 14, 0, 0, 1, 0}), "07/14/10 00:00:01");
    EXPECT_EQ(FormatDateTimeC({2010, 7, 14, 18, 5, 9, 0}), "07/14/10 18:05:09");
}

}  // namespace
}  // namespace brevinor
