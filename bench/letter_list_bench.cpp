// Letter-list times on a store the size of a busy user's (100,000 letters in 5
// mailboxes): a folder view grouped into threads, with and without the unread
// filter, its unread letters one per row, a search, and encoding one page
// of summaries for the front end, and the check of the thread totals that the
// first folder view of a store handle runs. The store is generated once into the
// temp folder and reused by later runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/json/writer.hpp"
#include "core/mail/letters/letter_list.hpp"
#include "core/mail/letters/thread_totals.hpp"
#include "core/store/store.hpp"
#include "tests/support/busy_store.hpp"

namespace {

using vrk::mail::MessageQuery;
using vrk::store::Store;

// Opens the generated store, then makes (once per file) and checks the thread
// totals before any timing, as the first folder view of the handle would.
Store* open_bench_store() {
    Store* store = vrk::test::open_busy_store(vrk::test::busy_store_path());
    const auto began = std::chrono::steady_clock::now();
    auto kept = vrk::mail::prepare_thread_totals(*store);
    if (!kept) throw std::runtime_error(kept.error().text());
    std::fprintf(stderr, "thread totals ready in %.0f ms\n",
                 std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count());
    return store;
}

Store& bench_store() {
    static Store* store = open_bench_store();
    return *store;
}

// The same file behind a connection whose page cache holds the letters, to show
// what the store's 2 MB default costs a full pass over them.
Store& large_cache_store() {
    static Store* store = [] {
        bench_store();
        Store* s = open_bench_store();
        auto conn = s->lock();
        (void)conn->exec_batch("PRAGMA cache_size = -262144");
        return s;
    }();
    return *store;
}

void run_query(benchmark::State& state, const MessageQuery& query, Store& store = bench_store()) {
    std::size_t rows = 0;
    std::int64_t total = 0;
    for (auto _ : state) {
        auto page = vrk::mail::query_messages(store, query);
        if (!page) {
            state.SkipWithError(page.error().text().c_str());
            break;
        }
        rows = page->items.size();
        total = page->total;
        benchmark::DoNotOptimize(page);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["total"] = static_cast<double>(total);
}

void InboxThreadsAllMailboxes(benchmark::State& state) {
    MessageQuery q;
    q.folder = "inbox";
    q.threads = true;
    run_query(state, q);
}

void InboxThreadsAllMailboxesLargeCache(benchmark::State& state) {
    MessageQuery q;
    q.folder = "inbox";
    q.threads = true;
    run_query(state, q, large_cache_store());
}

void InboxThreadsOneMailbox(benchmark::State& state) {
    MessageQuery q;
    q.folder = "inbox";
    q.threads = true;
    q.account_id = "acc2";
    run_query(state, q);
}

// The unread threads: the letters are walked newest first until the page holds
// 200 threads, and the threads with unread letters are counted from the thread
// totals. The store lock is held from the page to the count, so this time is
// the time under the lock.
void InboxThreadsUnread(benchmark::State& state) {
    MessageQuery q;
    q.folder = "inbox";
    q.threads = true;
    q.filter = vrk::mail::Filter::Unread;
    run_query(state, q);
}

// One letter per row: the page walks the letters in date order, and the count
// of the folder's (unread) letters comes from the thread totals.
void InboxLettersUnread(benchmark::State& state) {
    MessageQuery q;
    q.folder = "inbox";
    q.filter = vrk::mail::Filter::Unread;
    run_query(state, q);
}

// The conversations with attachments, and the conversations by sender.
void InboxThreadsWithAttachments(benchmark::State& state) {
    MessageQuery q;
    q.folder = "inbox";
    q.threads = true;
    q.filter = vrk::mail::Filter::Attachments;
    run_query(state, q);
}

void InboxThreadsBySender(benchmark::State& state) {
    MessageQuery q;
    q.folder = "inbox";
    q.threads = true;
    q.sort = vrk::mail::Sort::Sender;
    run_query(state, q);
}

void TextSearch(benchmark::State& state) {
    MessageQuery q;
    q.text = "рекламац поставк";
    run_query(state, q);
}

void TextSearchInboxThreads(benchmark::State& state) {
    MessageQuery q;
    q.text = "рекламац поставк";
    q.folder = "inbox";
    q.threads = true;
    run_query(state, q);
}

void EncodeSummaries(benchmark::State& state) {
    MessageQuery q;
    q.limit = 200;
    auto page = vrk::mail::query_messages(bench_store(), q);
    if (!page) {
        state.SkipWithError(page.error().text().c_str());
        return;
    }
    for (auto _ : state) {
        std::string text = vrk::json::to_json_text(page->items);
        benchmark::DoNotOptimize(text);
    }
    state.counters["items"] = static_cast<double>(page->items.size());
}

// The check of the kept thread totals (their definitions and their letter
// count against the store's) that each store handle runs before its first
// folder view.
void ThreadTotalsCheck(benchmark::State& state) {
    Store& store = bench_store();
    for (auto _ : state) {
        auto kept = vrk::mail::prepare_thread_totals(store);
        if (!kept) {
            state.SkipWithError(kept.error().text().c_str());
            break;
        }
    }
}

double p95(const std::vector<double>& v) {
    std::vector<double> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    const auto at = static_cast<std::size_t>(0.95 * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[at];
}

void twenty_runs(benchmark::internal::Benchmark* b) {
    b->Repetitions(20)->ReportAggregatesOnly(true)->ComputeStatistics("p95", p95);
}

}  // namespace

BENCHMARK(InboxThreadsAllMailboxes)->Unit(benchmark::kMillisecond)->Apply(twenty_runs);
BENCHMARK(InboxThreadsAllMailboxesLargeCache)->Unit(benchmark::kMillisecond)->Apply(twenty_runs);
BENCHMARK(InboxThreadsOneMailbox)->Unit(benchmark::kMillisecond)->Apply(twenty_runs);
BENCHMARK(InboxThreadsUnread)->Unit(benchmark::kMillisecond)->Apply(twenty_runs);
BENCHMARK(InboxLettersUnread)->Unit(benchmark::kMillisecond)->Apply(twenty_runs);
BENCHMARK(InboxThreadsWithAttachments)->Unit(benchmark::kMillisecond)->Apply(twenty_runs);
BENCHMARK(InboxThreadsBySender)->Unit(benchmark::kMillisecond)->Apply(twenty_runs);
BENCHMARK(TextSearch)->Unit(benchmark::kMillisecond)->Apply(twenty_runs);
BENCHMARK(TextSearchInboxThreads)->Unit(benchmark::kMillisecond)->Apply(twenty_runs);
BENCHMARK(ThreadTotalsCheck)->Unit(benchmark::kMillisecond)->Apply(twenty_runs);
BENCHMARK(EncodeSummaries)->Unit(benchmark::kMicrosecond)->Apply(twenty_runs);
BENCHMARK_MAIN();
