// Store opening times: an existing, current store (every start of the
// application) and a fresh file through all migrations (the first start).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "core/store/store.hpp"

namespace {

std::filesystem::path bench_folder() {
    auto dir = std::filesystem::temp_directory_path() / "vrk-bench";
    std::filesystem::create_directories(dir);
    return dir;
}

void remove_store(const std::filesystem::path& file) {
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
}

void OpenExistingStore(benchmark::State& state) {
    const auto file = bench_folder() / "existing.sqlite";
    remove_store(file);
    { auto created = vrk::store::Store::open_file(file.string()); }
    for (auto _ : state) {
        auto store = vrk::store::Store::open_file(file.string());
        if (!store) state.SkipWithError(store.error().text().c_str());
        benchmark::DoNotOptimize(store);
    }
    remove_store(file);
}

void CreateFreshStore(benchmark::State& state) {
    const auto file = bench_folder() / "fresh.sqlite";
    for (auto _ : state) {
        state.PauseTiming();
        remove_store(file);
        state.ResumeTiming();
        auto store = vrk::store::Store::open_file(file.string());
        if (!store) state.SkipWithError(store.error().text().c_str());
        benchmark::DoNotOptimize(store);
    }
    remove_store(file);
}

}  // namespace

BENCHMARK(OpenExistingStore)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(CreateFreshStore)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
