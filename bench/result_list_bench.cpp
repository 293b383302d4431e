// The result list at the sizes the desktop program must stay responsive with: sorting a
// million rows by name and by location, folding names for the name search, and the name
// search itself, folding every name or, as the window does, each once.
#include <benchmark/benchmark.h>

#include <random>

#include "scan/ResultList.h"

namespace brevinor {
namespace {

// Rows like a scan's: ascending locations, names drawn from a few shapes, a few accented.
std::vector<ResultRow> MakeRows(std::size_t count) {
    std::mt19937_64 random(42);
    static const char* const kStems[] = {"report", "IMG_", "Été ", "notes", "backup-", "Photo ", "data_", "日本語"};
    static const char* const kExtensions[] = {".txt", ".jpg", ".doc", ".bin", ".png", ""};
    std::vector<ResultRow> rows;
    rows.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        FoundFile f;
        f.recordNumber = 16 + 2 * i;
        f.location = 0xC0000000ULL + f.recordNumber * 1024;
        f.name = std::string(kStems[random() % 8]) + std::to_string(random() % 100000) + kExtensions[random() % 6];
        f.size = random() % 10'000'000;
        f.creationTime = 130000000000000000ULL + random() % 10'000'000'000'000'000ULL;
        f.changeTime = f.creationTime + random() % 1'000'000'000'000ULL;
        rows.push_back(MakeResultRow(f));
    }
    return rows;
}

const std::vector<ResultRow>& Rows(std::size_t count) {
    static std::vector<ResultRow> rows;
    if (rows.size() != count) rows = MakeRows(count);
    return rows;
}

void BM_SortByName(benchmark::State& state) {
    const auto& source = Rows(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<ResultRow> rows = source;
        state.ResumeTiming();
        SortResultRows(rows, 1);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SortByLocation(benchmark::State& state) {
    const auto& source = Rows(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<ResultRow> rows = source;
        state.ResumeTiming();
        SortResultRows(rows, 0);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same sort through an injected comparison function, as the desktop program calls it.
void BM_SortByNameInjectedCompare(benchmark::State& state) {
    const auto& source = Rows(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<ResultRow> rows = source;
        state.ResumeTiming();
        SortResultRows(rows, 1, CompareIgnoreCase);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Only the order, as a model that permutes its own row index would use it.
void BM_SortOrderByName(benchmark::State& state) {
    const auto& rows = Rows(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(SortOrder(rows, 1));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SortOrderByLocation(benchmark::State& state) {
    const auto& rows = Rows(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(SortOrder(rows, 0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_NormalizeSearchText(benchmark::State& state) {
    const auto& rows = Rows(1'000'000);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(NormalizeSearchText(rows[i].cells[1]));
        i = (i + 1) % rows.size();
    }
    state.SetItemsProcessed(state.iterations());
}

// One name search that finds nothing: every name of a million rows folded once.
void BM_NameSearchMillionRows(benchmark::State& state) {
    const auto& rows = Rows(1'000'000);
    for (auto _ : state) benchmark::DoNotOptimize(FindNextByName(rows, 0, "no such name"));
    state.SetItemsProcessed(state.iterations() * 1'000'000);
}

// The window's name search: the names beyond ASCII folded once (the first search) and
// kept for the searches after it.
void BM_NameSearchFoldedOnce(benchmark::State& state) {
    const auto& rows = Rows(static_cast<std::size_t>(state.range(0)));
    FoldedNames folded;
    const CellOf nameOf = [&](std::size_t r) { return folded.Of(r, rows[r].cells[1]); };
    for (std::size_t r = 0; r < rows.size(); ++r) nameOf(r);
    for (auto _ : state) benchmark::DoNotOptimize(FindNextByFoldedName(rows.size(), nameOf, 0, "no such name"));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_SortByName)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SortByLocation)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SortByNameInjectedCompare)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SortOrderByName)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SortOrderByLocation)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NormalizeSearchText);
BENCHMARK(BM_NameSearchMillionRows)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NameSearchFoldedOnce)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace brevinor

BENCHMARK_MAIN();
