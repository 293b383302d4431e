#include "cli/Progress.h"

#include <algorithm>
#include <cmath>

namespace brevinor::cli {
namespace {

constexpr auto kQuietFor = std::chrono::seconds(1);
constexpr auto kRedrawEvery = std::chrono::milliseconds(200);

std::string FormatAmount(std::uint64_t count, std::string_view noun) {
    return noun.empty() ? FormatByteCount(count) : std::to_string(count);
}

std::string TwoDigits(std::uint64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); }

}  // namespace

std::string FormatByteCount(std::uint64_t bytes) {
    static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    if (bytes < 1024) return std::to_string(bytes) + " B";
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    while (value >= 1024 && unit + 1 < std::size(kUnits)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return text;
}

std::string FormatDuration(std::uint64_t seconds) {
    if (seconds < 60) return std::to_string(seconds) + " s";
    if (seconds < 3600) return std::to_string(seconds / 60) + " min " + TwoDigits(seconds % 60) + " s";
    return std::to_string(seconds / 3600) + " h " + TwoDigits(seconds / 60 % 60) + " min";
}

std::string FormatProgressLine(std::span<const ProgressMeasure> measures, double elapsedSeconds) {
    std::string line;
    for (const ProgressMeasure& m : measures) {
        if (!line.empty()) line += ", ";
        line += FormatAmount(m.done, m.noun) + " of " + FormatAmount(m.total, m.noun);
        if (!m.noun.empty()) line += " " + std::string(m.noun);
    }
    if (measures.empty()) return line;
    const ProgressMeasure& last = measures.back();
    if (last.total != 0) {
        const double share = std::min(1.0, static_cast<double>(last.done) / static_cast<double>(last.total));
        line += ", " + std::to_string(static_cast<int>(share * 100)) + "%";
    }
    if (last.done == 0 || !(elapsedSeconds > 0)) return line;
    const double rate = static_cast<double>(last.done) / elapsedSeconds;
    if (last.noun.empty()) {
        line += ", " + FormatByteCount(static_cast<std::uint64_t>(rate)) + "/s";
    } else {
        line += ", " + std::to_string(static_cast<std::uint64_t>(rate)) + " " + std::string(last.noun) + "/s";
    }
    if (last.total > last.done) {
        const double left = std::ceil(static_cast<double>(last.total - last.done) / rate);
        // A rate near zero gives an hour count no one reads: cap it at about a year.
        line += ", " + FormatDuration(static_cast<std::uint64_t>(std::min(left, 3.2e7))) + " left";
    }
    return line;
}

ProgressLine::ProgressLine(std::FILE* out, bool enabled, std::size_t columns, Clock::time_point start)
    : out_(out), enabled_(enabled && out != nullptr), columns_(columns), start_(start) {}

void ProgressLine::Update(std::span<const ProgressMeasure> measures, Clock::time_point now) {
    if (!enabled_ || now - start_ < kQuietFor) return;
    if (shownLength_ != 0 && now - lastDraw_ < kRedrawEvery) return;
    lastDraw_ = now;
    std::string line = FormatProgressLine(measures, std::chrono::duration<double>(now - start_).count());
    if (columns_ > 1 && line.size() > columns_ - 1) line.resize(columns_ - 1);
    // Blanks cover what is left of a longer line drawn before.
    const std::size_t cover = shownLength_ > line.size() ? shownLength_ - line.size() : 0;
    std::fprintf(out_, "\r%s%*s", line.c_str(), static_cast<int>(cover), "");
    std::fflush(out_);
    shownLength_ = std::max<std::size_t>(line.size(), 1);
}

void ProgressLine::Clear() {
    if (shownLength_ == 0) return;
    std::fprintf(out_, "\r%*s\r", static_cast<int>(shownLength_), "");
    std::fflush(out_);
    shownLength_ = 0;
}

}  // namespace brevinor::cli
