// The filters of a listing: sizes and dates as a user writes them, and how the criteria
// combine.
#include <gtest/gtest.h>

#include "scan/FileFilter.h"

namespace brevinor {
namespace {

// Tests the listing filters: ParseByteSize turns size text with optional K, KB or KiB style
// suffixes into a byte count, ParseIsoDateTime turns UTC date text into a tick count, and a
// FileMatcher built from a FileFilter accepts a FoundFile only when every criterion that is set
// holds. Each test walks a table of inputs and expected results, labelling any failure with the
// input text or case name.
TEST(FileFilter, ParsesSizes) {
    const struct {
        const char* text;
        // Empty means the text must be rejected. Suffixes are powers of 1024 in any case, e.g.
        // "1.5M" is 1.5 * 1048576 = 1572864, and "16777216T" is 2^24 * 2^40 = 2^64, one past the
        // largest value. "1.0000000001G" is rejected because it leaves a fraction of a byte.
        std::optional<std::uint64_t> bytes;
    } cases[] = {
        {"0", 0},
        {"4096", 4096},
        {"10K", 10240},
        {"10k", 10240},
        {"10KB", 10240},
        {"10KiB", 10240},
        {"1.5M", 1572864},
        {"2G", 2147483648ull},
        {"1T", 1099511627776ull},
        {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", std::nullopt},
        {"16777216T", std::nullopt},  // 2^64
        {"", std::nullopt},
        {"K", std::nullopt},
        {"1.5", std::nullopt},  // no part of a byte
        {"10X", std::nullopt},
        {"10 K", std::nullopt},
        {"-1", std::nullopt},
        {"1.0000000001G", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseByteSize(c.text), c.bytes) << c.text;
}

TEST(FileFilter, ParsesIsoDatesAsUtc) {
    // The "1601-01-01" case maps to 0 and seconds are scaled by 10'000'000, so times count
    // 100-nanosecond ticks from the start of 1601 UTC.
    constexpr std::uint64_t k2024_05_06 = 133594272000000000ull;  // 2024-05-06T00:00:00Z
    const struct {
        const char* text;
        // A trailing Z is optional, seconds are optional but minutes are not, and offsets,
        // unpadded fields and invalid calendar dates are all rejected. "2024-02-29" lies 1 + 31 +
        // 30 + 5 = 67 days before May 6.
        std::optional<std::uint64_t> time;
    } cases[] = {
        {"2024-05-06", k2024_05_06},
        {"2024-05-06Z", k2024_05_06},
        {"2024-05-06T07:08", k2024_05_06 + (7 * 3600 + 8 * 60) * 10'000'000ull},
        {"2024-05-06 07:08:09", k2024_05_06 + (7 * 3600 + 8 * 60 + 9) * 10'000'000ull},
        {"2024-05-06T07:08:09Z", k2024_05_06 + (7 * 3600 + 8 * 60 + 9) * 10'000'000ull},
        {"1601-01-01", 0},
        {"2024-02-29", k2024_05_06 - 67 * 86400 * 10'000'000ull},
        {"2023-02-29", std::nullopt},
        {"1600-12-31", std::nullopt},
        {"2024-13-01", std::nullopt},
        {"2024-05-06T24:00", std::nullopt},
        {"2024-5-6", std::nullopt},
        {"2024-05-06T07", std::nullopt},
        {"2024-05-06+02:00", std::nullopt},
        {"yesterday", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseIsoDateTime(c.text), c.time) << c.text;
}

TEST(FileFilter, CriteriaCombine) {
    FoundFile report;
    report.name = "Quarterly Report.docx";
    report.folder = "\\Documents\\Projects 2024";
    report.size = 20000;
    report.changeTime = *ParseIsoDateTime("2024-03-01T12:00");
    report.condition = {Condition::PartlyOverwritten, 37};

    // Builds a default filter, lets the given setter change only the fields under test, and wraps
    // the result in a matcher.
    const auto with = [](auto set) {
        FileFilter f;
        set(f);
        return FileMatcher(f);
    };
    // A filter with nothing set accepts the file.
    EXPECT_TRUE(FileMatcher(FileFilter{}).Matches(report));
    const struct {
        const char* what;
        FileMatcher matcher;
        bool matches;
    } cases[] = {
        {"name", with([](FileFilter& f) { f.nameContains = "report"; }), true},
        {"other name", with([](FileFilter& f) { f.nameContains = "invoice"; }), false},
        {"folder, any separator", with([](FileFilter& f) { f.folderContains = "documents/projects"; }), true},
        {"folder, its end", with([](FileFilter& f) { f.folderContains = "projects 2024"; }), true},
        {"folder is not the name", with([](FileFilter& f) { f.folderContains = "docx"; }), false},
        {"min size, equal", with([](FileFilter& f) { f.minSize = 20000; }), true},
        {"min size, above", with([](FileFilter& f) { f.minSize = 20001; }), false},
        {"max size, equal", with([](FileFilter& f) { f.maxSize = 20000; }), true},
        {"max size, below", with([](FileFilter& f) { f.maxSize = 19999; }), false},
        {"modified after, the instant", with([](FileFilter& f) { f.modifiedFrom = ParseIsoDateTime("2024-03-01T12:00"); }), true},
        {"modified after, later", with([](FileFilter& f) { f.modifiedFrom = ParseIsoDateTime("2024-03-02"); }), false},
        {"modified before, the instant", with([](FileFilter& f) { f.modifiedBefore = ParseIsoDateTime("2024-03-01T12:00"); }), false},
        {"modified before, later", with([](FileFilter& f) { f.modifiedBefore = ParseIsoDateTime("2024-03-02"); }), true},
        {"condition", with([](FileFilter& f) { f.conditions = {Condition::Intact, Condition::PartlyOverwritten}; }), true},
        {"other condition", with([](FileFilter& f) { f.conditions = {Condition::Intact}; }), false},
        {"all of them", with([](FileFilter& f) {
             f.nameContains = "report";
             f.folderContains = "projects";
             f.minSize = 10240;
             f.maxSize = 1 << 20;
             f.modifiedFrom = ParseIsoDateTime("2024-01-01");
             f.modifiedBefore = ParseIsoDateTime("2024-04-01");
             f.conditions = {Condition::PartlyOverwritten};
         }),
         true},
        {"all but one", with([](FileFilter& f) {
             f.nameContains = "report";
             f.folderContains = "projects";
             // The 1024 upper bound is below the 20000-byte size, so the file fails even though
             // the name and folder match.
             f.maxSize = 1024;
         }),
         false},
        {"a blank name matches nothing", with([](FileFilter& f) { f.nameContains = "  "; }), false},
    };
    // A blank name filter is expected to reject the file rather than be treated as unset.
    for (const auto& c : cases) EXPECT_EQ(c.matcher.Matches(report), c.matches) << c.what;
}

}  // namespace
}  // namespace brevinor
