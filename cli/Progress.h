// Progress on a terminal: the text of a progress line, and the one line that rewrites
// itself on stderr while long work runs.
//
//   "51200 of 200268 records, 25%, 102400 records/s, 2 s left"
//   "3 of 15 files, 12.5 MiB of 40.0 MiB, 31%, 5.0 MiB/s, 6 s left"
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace brevinor::cli {

// One measure of the work: done of total, counted in noun ("records", "files"); an empty
// noun counts bytes, shown in KiB, MiB, GiB as they grow.
struct ProgressMeasure {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    std::string_view noun;
};

// Every measure as "{done} of {total} {noun}", then the percentage, the rate and the time
// left of the last one (the one that best measures the work, bytes in a recovery). The
// rate and the time left are left out until something is done; the percentage and the time
// left when the total is 0.
std::string FormatProgressLine(std::span<const ProgressMeasure> measures, double elapsedSeconds);

// "512 B", "1.5 KiB", "40.0 MiB".
std::string FormatByteCount(std::uint64_t bytes);

// "45 s", "3 min 05 s", "2 h 07 min".
std::string FormatDuration(std::uint64_t seconds);

// The self-rewriting line. It shows nothing when disabled (the stream is not a terminal),
// nothing during the first second (short work stays quiet), and redraws at most five times
// a second. Clear() blanks it, so that other text can follow; the next Update draws again.
class ProgressLine {
public:
    using Clock = std::chrono::steady_clock;

    // columns: the terminal's width (0 when unknown); a longer line is cut to fit, since a
    // line that wraps cannot be rewritten.
    ProgressLine(std::FILE* out, bool enabled, std::size_t columns, Clock::time_point start);
    ~ProgressLine() { Clear(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void Update(std::span<const ProgressMeasure> measures, Clock::time_point now);
    void Clear();

private:
    std::FILE* out_;
    bool enabled_;
    std::size_t columns_;
    Clock::time_point start_;
    Clock::time_point lastDraw_{};
    std::size_t shownLength_ = 0;  // the length of the line on screen, 0 when none
};

}  // namespace brevinor::cli
