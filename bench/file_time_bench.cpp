// The ISO 8601 time stamps of a scan listing (two per file): the day-number conversion
// appended into a reused line, alone and through a writer that keeps the last day's date,
// against the same text returned as a new string and against gmtime_r with snprintf.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "volume/FileTime.h"

namespace brevinor {
namespace {

// Time stamps spread over 1990 to 2030, as a volume's files have them.
const std::vector<std::uint64_t>& Stamps() {
    static const std::vector<std::uint64_t> stamps = [] {
        std::mt19937_64 random(3);
        std::vector<std::uint64_t> v(4096);
        for (std::uint64_t& s : v) s = 126000000000000000ULL + random() % 12'600'000'000'000'000ULL;
        return v;
    }();
    return stamps;
}

void AppendIntoReusedLine(benchmark::State& state) {
    std::string line;
    std::size_t i = 0;
    for (auto _ : state) {
        line.clear();
        AppendFileTimeIso8601Utc(line, Stamps()[i++ & 4095]);
        benchmark::DoNotOptimize(line.data());
    }
}
BENCHMARK(AppendIntoReusedLine);

// One writer for every stamp, as the csv and json listings use it. Over the stamps above
// nearly every one falls on another day than the one before, so the date is worked out
// each time.
void WriterAcrossYears(benchmark::State& state) {
    std::string line;
    Iso8601UtcWriter writer;
    std::size_t i = 0;
    for (auto _ : state) {
        line.clear();
        writer.Append(line, Stamps()[i++ & 4095]);
        benchmark::DoNotOptimize(line.data());
    }
}
BENCHMARK(WriterAcrossYears);

// The same writer over a listing's stamps: files made a few seconds apart over a few
// days, each with its creation and its change time.
void WriterListingOrder(benchmark::State& state) {
    static const std::vector<std::uint64_t> stamps = [] {
        std::mt19937_64 random(5);
        std::vector<std::uint64_t> v;
        std::uint64_t t = 133'000'000'000'000'000ULL;
        for (int row = 0; row < 2048; ++row) {
            t += random() % 2'000'000'000ULL;  // up to 200 s later
            v.push_back(t);
            v.push_back(t + random() % 10'000'000ULL);
        }
        return v;
    }();
    std::string line;
    Iso8601UtcWriter writer;
    std::size_t i = 0;
    for (auto _ : state) {
        line.clear();
        writer.Append(line, stamps[i++ & 4095]);
        benchmark::DoNotOptimize(line.data());
    }
}
BENCHMARK(WriterListingOrder);

void ReturnedAsNewString(benchmark::State& state) {
    std::string line;
    std::size_t i = 0;
    for (auto _ : state) {
        line.clear();
        line += FileTimeToIso8601Utc(Stamps()[i++ & 4095]);
        benchmark::DoNotOptimize(line.data());
    }
}
BENCHMARK(ReturnedAsNewString);

void GmtimeAndSnprintf(benchmark::State& state) {
    std::string line;
    std::size_t i = 0;
    for (auto _ : state) {
        const std::uint64_t stamp = Stamps()[i++ & 4095];
        const auto seconds = static_cast<time_t>(static_cast<std::int64_t>(stamp / 10'000'000) - 11'644'473'600);
        std::tm tm{};
        gmtime_r(&seconds, &tm);
        char text[64];
        const int n = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%07dZ", tm.tm_year + 1900,
                                    tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                                    static_cast<int>(stamp % 10'000'000));
        line.clear();
        line.append(text, static_cast<std::size_t>(n));
        benchmark::DoNotOptimize(line.data());
    }
}
BENCHMARK(GmtimeAndSnprintf);

}  // namespace
}  // namespace brevinor

BENCHMARK_MAIN();
