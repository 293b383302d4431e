// The progress line of brevinor-cli: its text, and when it is drawn and blanked.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/Progress.h"

namespace brevinor::cli {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

TEST(Progress, LineText) {
    struct Case {
        std::vector<ProgressMeasure> measures;
        double elapsed;
        std::string line;
    };
    const std::vector<Case> cases = {
        {{{51200, 200268, "records"}}, 0.5, "51200 of 200268 records, 25%, 102400 records/s, 2 s left"},
        {{{0, 200268, "records"}}, 1.5, "0 of 200268 records, 0%"},
        {{{200268, 200268, "records"}}, 2.0, "200268 of 200268 records, 100%, 100134 records/s"},
        {{{512, 0, "records"}}, 1.0, "512 of 0 records, 512 records/s"},
        {{{600, 500, "records"}}, 1.0, "600 of 500 records, 100%, 600 records/s"},
        {{{1, 1000000000, "records"}}, 1.0, "1 of 1000000000 records, 0%, 1 records/s, 8888 h 53 min left"},
        {{{3, 15, "files"}, {12 * kMiB + kMiB / 2, 40 * kMiB, ""}}, 2.5,
         "3 of 15 files, 12.5 MiB of 40.0 MiB, 31%, 5.0 MiB/s, 6 s left"},
        {{}, 1.0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatProgressLine(c.measures, c.elapsed), c.line);

    EXPECT_EQ(FormatByteCount(0), "0 B");
    EXPECT_EQ(FormatByteCount(1023), "1023 B");
    EXPECT_EQ(FormatByteCount(1536), "1.5 KiB");
    EXPECT_EQ(FormatByteCount(std::uint64_t{1} << 40), "1.0 TiB");
    EXPECT_EQ(FormatByteCount(UINT64_MAX), "16.0 EiB");
    EXPECT_EQ(FormatDuration(45), "45 s");
    EXPECT_EQ(FormatDuration(185), "3 min 05 s");
    EXPECT_EQ(FormatDuration(7620), "2 h 07 min");
}

// What a ProgressLine wrote to its stream.
std::string Written(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
    return text;
}

TEST(Progress, QuietForASecondThenOneRewrittenLineThatClears) {
    using namespace std::chrono_literals;
    const auto t0 = ProgressLine::Clock::time_point{} + 1h;
    const ProgressMeasure early{100, 1000, "records"};
    const ProgressMeasure later{500, 1000, "records"};
    const ProgressMeasure last{1000, 1000, "records"};

    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
        ProgressLine line(file, true, 0, t0);
        line.Update({&early, 1}, t0 + 500ms);  // short work stays quiet
        EXPECT_EQ(Written(file), "");
        line.Update({&later, 1}, t0 + 2s);
        const std::string first = "\r500 of 1000 records, 50%, 250 records/s, 2 s left";
        EXPECT_EQ(Written(file), first);
        line.Update({&last, 1}, t0 + 2s + 100ms);  // too soon to redraw
        EXPECT_EQ(Written(file), first);
        line.Update({&last, 1}, t0 + 4s);  // a shorter line covers the rest of the longer one
        const std::string shorter = "1000 of 1000 records, 100%, 250 records/s";
        const std::string second = "\r" + shorter + std::string(first.size() - 1 - shorter.size(), ' ');
        EXPECT_EQ(Written(file), first + second);
        line.Clear();
        const std::string cleared = "\r" + std::string(shorter.size(), ' ') + "\r";
        EXPECT_EQ(Written(file), first + second + cleared);
        line.Clear();  // nothing shown, nothing to blank
        EXPECT_EQ(Written(file), first + second + cleared);
    }
    std::fclose(file);

    // Not a terminal: nothing at all. A narrow terminal: the line is cut to fit.
    file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
        ProgressLine line(file, false, 0, t0);
        line.Update({&later, 1}, t0 + 5s);
    }
    EXPECT_EQ(Written(file), "");
    {
        ProgressLine line(file, true, 21, t0);
        line.Update({&later, 1}, t0 + 5s);
    }
    EXPECT_EQ(Written(file), "\r500 of 1000 records," + std::string("\r") + std::string(20, ' ') + "\r");
    std::fclose(file);
}

}  // namespace
}  // namespace brevinor::cli
