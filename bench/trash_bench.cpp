// Filing a calendar meeting with 5 MB of files in the trash: the rows read,
// the files turned into base64 inside the item's JSON, the event's sync entry
// and its snapshot (the whole item again) written. Each run is rolled back, so
// every run files the same meeting into the same store.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

#include "core/store/store.hpp"
#include "core/trash/trash_put.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

constexpr int kFiles = 5;
constexpr std::size_t kFileBytes = 1 << 20;

vrk::store::Store& bench_store() {
    static vrk::test::TempDir dir;
    static vrk::store::Store* store = [] {
        auto opened = vrk::store::Store::open_file((dir.path() / "vrk.sqlite").string());
        if (!opened) throw std::runtime_error(opened.error().text());
        auto* s = new vrk::store::Store(std::move(*opened));
        auto conn = s->lock();
        auto done = conn->exec_batch(
            "INSERT INTO events (account_id, uid, data, start, end_at, status) VALUES ('custom:me@corp.ru', "
            "'meeting-1', '{\"summary\":\"Планёрка\"}', 1700000000, 1700003600, 'confirmed')");
        if (!done) throw std::runtime_error(done.error().text());
        for (int n = 0; n < kFiles; ++n) {
            std::string bytes(kFileBytes, '\0');
            for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + n) & 0xff);
            auto added = conn->execute(
                "INSERT INTO event_files (account_id, uid, file_id, name, mime, bytes, created_at) VALUES "
                "('custom:me@corp.ru', 'meeting-1', ?1, ?2, 'application/pdf', CAST(?3 AS BLOB), 1)",
                {"f" + std::to_string(n), "файл " + std::to_string(n) + ".pdf", bytes});
            if (!added) throw std::runtime_error(added.error().text());
        }
        return s;
    }();
    return *store;
}

void TrashPutEventWithFiles(benchmark::State& state) {
    auto& store = bench_store();
    const std::vector<vrk::trash::TrashSource> sources = {
        {"events", "account_id = ?1 AND uid = ?2", {std::string("custom:me@corp.ru"), std::string("meeting-1")}},
        {"event_files", "account_id = ?1 AND uid = ?2", {std::string("custom:me@corp.ru"), std::string("meeting-1")}},
    };
    for (auto _ : state) {
        auto conn = store.lock();
        auto step = vrk::store::Savepoint::begin(*conn);
        if (!step) {
            state.SkipWithError(step.error().text().c_str());
            break;
        }
        auto filed = vrk::trash::trash_put(*conn, "event", "Планёрка", "01.01.2024", "custom:me@corp.ru", sources,
                                           1700000000);
        if (!filed || !*filed) {
            state.SkipWithError(filed ? "nothing filed" : filed.error().text().c_str());
            break;
        }
        benchmark::DoNotOptimize(filed);
    }  // the savepoint rolls the item back
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFiles * kFileBytes);
}

}  // namespace

BENCHMARK(TrashPutEventWithFiles)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
