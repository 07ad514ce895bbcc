// The command boundary's own cost: a call through the dispatcher and back out
// of the reply, for a synchronous and an asynchronous command that do nothing,
// and for a command answering a 1 MB JSON value.
#include <benchmark/benchmark.h>

#include "tests/commands/fake_shell.hpp"

using namespace vrk;

namespace {

commands::CommandTable bench_table() {
    commands::CommandTable table;
    table.sync<"noop_sync">([] { return true; });
    table.async<"noop_async">([]() -> boost::asio::awaitable<Result<bool>> { co_return true; });
    // A long letter's text: the body only copies it, so what is measured is
    // the encoding and the hand-over of the answer.
    table.async<"big_answer">([]() -> boost::asio::awaitable<Result<std::string>> {
        static const std::string text = [] {
            std::string t;
            while (t.size() < 1'000'000) t += "Добрый день! Направляю счёт на оплату по договору №17 \"Поставка\".\n";
            return t;
        }();
        co_return text;
    });
    return table;
}

void BM_SyncRoundTrip(benchmark::State& state) {
    test::TestApp app(bench_table());
    for (auto _ : state) benchmark::DoNotOptimize(app.call_and_wait("noop_sync"));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SyncRoundTrip);

void BM_AsyncRoundTrip(benchmark::State& state) {
    test::TestApp app(bench_table());
    for (auto _ : state) benchmark::DoNotOptimize(app.call_and_wait("noop_async"));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AsyncRoundTrip)->UseRealTime();

void BM_MegabyteAnswer(benchmark::State& state) {
    test::TestApp app(bench_table());
    std::size_t bytes = 0;
    for (auto _ : state) bytes += app.call_and_wait("big_answer").json.size();
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["answer_bytes"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MegabyteAnswer)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
