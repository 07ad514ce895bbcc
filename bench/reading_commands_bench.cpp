// The reading commands as the front end calls them (dispatch, the blocking
// pool, the store, the JSON answer) on a store the size of a busy user's,
// its letters moved so that the newest arrived just now: the first and a deep
// page of the list, a search, opening a letter with and without marking it
// read, the important letters right after a large first synchronisation (no
// letter classed yet) and again, and opening a thread of 200 unread letters.
// The read marks' server upload is held, so no server is contacted.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

#include "app/commands/command_list.hpp"
#include "app/letters/read_flags.hpp"
#include "app/shell/app_state.hpp"
#include "tests/commands/fake_shell.hpp"
#include "tests/support/busy_store.hpp"
#include "tests/support/held_waits.hpp"

namespace {

using namespace vrk;

constexpr const char* kThreadKey = "bench-200";

// A copy of the generated store, made once per run: the benchmarks change it.
struct Bench {
    Bench() {
        {
            // Generated when missing; its letters are moved out of the write-ahead log before the copy.
            store::Store* generated = vrk::test::open_busy_store(vrk::test::busy_store_path());
            auto conn = generated->lock();
            auto flushed = conn->exec_batch("PRAGMA wal_checkpoint(TRUNCATE)");
            if (!flushed) throw std::runtime_error(flushed.error().text());
        }
        const auto copy = std::filesystem::temp_directory_path() / "vrk-bench" / "reading-copy.sqlite";
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(copy.string() + suffix);
        std::filesystem::copy_file(vrk::test::busy_store_path(), copy);
        auto opened = store::Store::open_file(copy.string());
        if (!opened) throw std::runtime_error(opened.error().text());
        state = std::make_shared<shell::AppState>(std::make_shared<store::Store>(std::move(*opened)));
        exec("UPDATE messages SET date = date + (strftime('%s', 'now') - (SELECT MAX(date) FROM messages))");
        // The generator's alerts carry no change; a letter opens only with a readable one.
        exec(R"(UPDATE alerts SET payload = '{"counterparty":"partner.ru","before":{"inn":null,"bik":"044525225",)"
             R"("account":"1"},"after":{"inn":null,"bik":"044525974","account":"2"},"recipientTypeChanged":false,)"
             R"("priorEvidence":1}')");
        // The 200 newest inbox letters of one mailbox become one conversation.
        exec(std::string("UPDATE messages SET thread_key = '") + kThreadKey +
             "' WHERE id IN (SELECT m.id FROM messages m JOIN mailboxes b ON b.id = m.mailbox_id "
             "WHERE m.account_id = 'acc0' AND b.role = 'inbox' AND m.pending IS NULL ORDER BY m.date DESC LIMIT 200)");
        app.managed().manage(state);
        flags->wait = [this](std::chrono::seconds) -> boost::asio::awaitable<void> {
            co_await held.hold();
        };
        app.managed().manage(flags);
    }

    // Waits out the background classing an important_ids call started, so that
    // it neither competes with the next timing nor classes letters it unclassed.
    void settle() const {
        state->classing_letters().wait(true);
    }

    void exec(const std::string& sql) {
        auto conn = state->store().lock();
        auto done = conn->exec_batch(sql);
        if (!done) throw std::runtime_error(done.error().text());
    }

    // Answers the call's JSON; a failure stops the benchmark.
    std::string call(benchmark::State& bench, std::string name, json::Value args = json::Value::object()) {
        auto answer = app.call_and_wait(std::move(name), std::move(args));
        if (!answer.ok) bench.SkipWithError(answer.json.c_str());
        return std::move(answer.json);
    }

    std::shared_ptr<shell::AppState> state;
    std::shared_ptr<letters::ReadFlagServices> flags = std::make_shared<letters::ReadFlagServices>();
    vrk::test::TestApp app{commands::application_commands()};
    vrk::test::HeldWaits held;
};

Bench& bench() {
    static Bench* b = new Bench;
    return *b;
}

void MessagesFirstPage(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) bytes = bench().call(state, "messages").size();
    state.counters["bytes"] = static_cast<double>(bytes);
}

void MessagesDeepPage(benchmark::State& state) {
    for (auto _ : state) bench().call(state, "messages", {{"offset", 50'000}});
}

void Search(benchmark::State& state) {
    for (auto _ : state) bench().call(state, "search", {{"query", "рекламац поставк"}});
}

void MessagePeek(benchmark::State& state) {
    std::mt19937 rng(7);
    for (auto _ : state) bench().call(state, "message", {{"id", 1 + rng() % 100'000}, {"peek", true}});
}

// Three store operations and the queued mark.
void MessageMarkingRead(benchmark::State& state) {
    std::mt19937 rng(11);
    for (auto _ : state) {
        state.PauseTiming();
        const std::int64_t id = 1 + rng() % 100'000;
        bench().exec("UPDATE messages SET seen = 0 WHERE id = " + std::to_string(id));
        state.ResumeTiming();
        bench().call(state, "message", {{"id", id}});
    }
}

// Right after a large first synchronisation no letter has its class yet: the
// first call classes every one of them.
void ImportantIdsCold(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        bench().settle();
        bench().exec("UPDATE messages SET class = ''");
        state.ResumeTiming();
        bench().call(state, "important_ids");
    }
}

void ImportantIdsWarm(benchmark::State& state) {
    bench().call(state, "important_ids");
    bench().settle();
    std::size_t bytes = 0;
    for (auto _ : state) bytes = bench().call(state, "important_ids").size();
    state.counters["bytes"] = static_cast<double>(bytes);
}

void ThreadOf200Unread(benchmark::State& state) {
    const json::Value args = {{"accountId", "acc0"}, {"key", kThreadKey}};
    for (auto _ : state) {
        state.PauseTiming();
        bench().exec(std::string("UPDATE messages SET seen = 0 WHERE thread_key = '") + kThreadKey + "'");
        state.ResumeTiming();
        bench().call(state, "thread", args);
    }
}

// The work runs on the runtime's threads, not the benchmark's: only the wall
// clock measures it (and sizes the iteration counts).
void twenty_runs(benchmark::internal::Benchmark* b) {
    b->UseRealTime()->Repetitions(20)->ReportAggregatesOnly(true);
}

}  // namespace

BENCHMARK(MessagesFirstPage)->Unit(benchmark::kMillisecond)->Apply(twenty_runs);
BENCHMARK(MessagesDeepPage)->Unit(benchmark::kMillisecond)->Apply(twenty_runs);
BENCHMARK(Search)->Unit(benchmark::kMillisecond)->Apply(twenty_runs);
BENCHMARK(MessagePeek)->Unit(benchmark::kMillisecond)->Apply(twenty_runs);
BENCHMARK(MessageMarkingRead)->Unit(benchmark::kMillisecond)->Apply(twenty_runs);
BENCHMARK(ImportantIdsCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(ImportantIdsWarm)->Unit(benchmark::kMillisecond)->Apply(twenty_runs);
BENCHMARK(ThreadOf200Unread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Repetitions(5);
BENCHMARK_MAIN();
