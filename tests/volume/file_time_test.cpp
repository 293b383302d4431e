#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>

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

// The ISO text as gmtime and printf give it, to hold the day-number arithmetic against.
std::string IsoByGmtime(std::uint64_t fileTime) {
    const auto seconds = static_cast<time_t>(static_cast<std::int64_t>(fileTime / 10'000'000) - 11'644'473'600);
    std::tm tm{};
    if (gmtime_r(&seconds, &tm) == nullptr) return "gmtime failed";
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%07dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(fileTime % 10'000'000));
    return text;
}

TEST_F(FileTimeTest, IsoTextMatchesGmtimeAcrossTheWholeRange) {
    constexpr std::uint64_t kDay = 864'000'000'000ULL;
    constexpr std::uint64_t kLast = 2'650'467'743'999'999'999ULL;  // 9999-12-31 23:59:59.9999999
    std::vector<std::uint64_t> stamps = {
        0, 1, kDay - 1, kDay,                              // 1601-01-01 and the day after
        116444736000000000ULL - 1, 116444736000000000ULL,  // the last instant before 1970, and 1970
        94354848000000000ULL,                              // 1900-01-01: no leap day in 1900
        125911584000000000ULL,                             // 2000-01-01: a leap day in 2000
        125962560000000000ULL,                             // 2000-02-29
        kLast - kDay, kLast};
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i) stamps.push_back(random() % (kLast + 1));
    for (const std::uint64_t stamp : stamps) {
        ASSERT_EQ(FileTimeToIso8601Utc(stamp), IsoByGmtime(stamp)) << stamp;
    }
    // One writer for them all, which keeps the last day's date: each stamp with one of the
    // same day and one of the day before, as a listing's rows have them.
    Iso8601UtcWriter writer;
    for (const std::uint64_t stamp : stamps) {
        for (const std::uint64_t t : {stamp, stamp - stamp % kDay + 1, stamp < kDay ? 0 : stamp - kDay}) {
            std::string text;
            writer.Append(text, t);
            ASSERT_EQ(text, IsoByGmtime(t)) << t;
        }
    }
    // Appending leaves what is already there.
    std::string line = "x,";
    AppendFileTimeIso8601Utc(line, 125962560000000000ULL);
    EXPECT_EQ(line, "x,2000-02-29T00:00:00.0000000Z");
}

TEST_F(FileTimeTest, FormatCShowsTheDateAloneAtMidnight) {
    // C locale: %x is MM/DD/YY and %X is HH:MM:SS.
    EXPECT_EQ(FormatDateTimeC({2010, 7, 14, 0, 0, 0, 500}), "07/14/10");
    EXPECT_EQ(FormatDateTimeC({2010, 7, 14, 0, 0, 1, 0}), "07/14/10 00:00:01");
    EXPECT_EQ(FormatDateTimeC({2010, 7, 14, 18, 5, 9, 0}), "07/14/10 18:05:09");
}

}  // namespace
}  // namespace brevinor
