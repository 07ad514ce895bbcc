// Letter-list times on a store the size of a busy user's (100,000 letters in 5
// mailboxes): a folder view grouped into threads, a search, and encoding one page
// of summaries for the front end, and the check of the thread totals that the
// first folder view of a store handle runs. The store is generated once into the
// temp folder and reused by later runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/json/writer.hpp"
#include "core/mail/letters/letter_list.hpp"
#include "core/mail/letters/thread_totals.hpp"
#include "core/store/store.hpp"
#include "core/text/unicode.hpp"

namespace {

using vrk::mail::MessageQuery;
using vrk::store::Store;

constexpr int kLetters = 100'000;
constexpr int kAccounts = 5;

const std::vector<std::string> kWords = {
    "договор", "счёт", "оплата", "встреча", "отчёт", "проект", "поставка", "акт", "сверка", "бюджет",
    "квартал", "план", "задача", "срок", "согласование", "презентация", "клиент", "заявка", "смета", "контракт",
    "invoice", "meeting", "report", "draft", "review", "update", "delivery", "budget", "schedule", "contract",
};

std::string words(std::mt19937& rng, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i) out.push_back(' ');
        out += kWords[rng() % kWords.size()];
    }
    return out;
}

vrk::Status generate(Store& store) {
    std::mt19937 rng(20240501);
    auto conn = store.lock();
    VRK_TRY_ASSIGN(auto tx, vrk::store::Transaction::begin(*conn, vrk::store::Transaction::Kind::Immediate));
    const char* roles[] = {"inbox", "sent", "archive", "trash", "junk"};
    const int role_weights[] = {60, 20, 10, 5, 5};
    std::vector<std::int64_t> boxes;
    for (int a = 0; a < kAccounts; ++a) {
        const std::string account = "acc" + std::to_string(a);
        VRK_TRY(conn->execute(
            "INSERT INTO accounts (id, provider, email, label, created_at) VALUES (?1, 'custom', ?2, ?1, 0)",
            {account, account + "@corp.ru"}));
        for (const char* role : roles) {
            VRK_TRY(conn->execute("INSERT INTO mailboxes (account_id, name, role) VALUES (?1, ?2, ?2)",
                                  {account, role}));
            boxes.push_back(conn->last_insert_rowid());
        }
    }
    for (int p = 0; p < 500; ++p)
        VRK_TRY(conn->execute("INSERT INTO directory (email, account_id, kind, name, updated_at) VALUES (?1, 'acc0', "
                              "'person', ?2, 0)",
                              {"person" + std::to_string(p) + "@partner.ru", "Сотрудник " + std::to_string(p)}));
    // Letters of one conversation share the account and mostly the folder; one
    // letter in ten has no thread key, as letters from before the keys had.
    std::int64_t date = 1'600'000'000;
    int thread = 0, left_in_thread = 0, account = 0, role = 0;
    for (int i = 0; i < kLetters; ++i) {
        const bool starts_thread = left_in_thread-- <= 0;
        if (starts_thread) {
            ++thread;
            left_in_thread = static_cast<int>(rng() % 5);
            account = static_cast<int>(rng() % kAccounts);
        }
        if (starts_thread || rng() % 3 == 0) {
            int pick = static_cast<int>(rng() % 100);
            role = 0;
            while (pick >= role_weights[role]) pick -= role_weights[role++];
        }
        date += 1 + static_cast<std::int64_t>(rng() % 600);
        const std::string sender = "person" + std::to_string(rng() % 2000) + "@partner.ru";
        const std::string subject = words(rng, 4);
        std::string body = words(rng, 80);
        if (rng() % 100 == 0) body += " рекламация";  // the rare word a search looks for
        const bool attachment = rng() % 5 == 0;
        VRK_TRY(conn->execute(
            "INSERT INTO messages (account_id, mailbox_id, uid, message_id, from_name, from_addr, to_addrs, cc_addrs, "
            "subject, date, snippet, body_text, attachments, seen, thread_key, pending) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)",
            {"acc" + std::to_string(account), boxes[static_cast<std::size_t>(account * 5 + role)], i + 1,
             "<m" + std::to_string(i) + "@corp.ru>", rng() % 3 ? "Партнёр " + std::to_string(rng() % 2000) : "",
             sender, "acc" + std::to_string(account) + "@corp.ru", rng() % 4 ? "" : "boss@corp.ru, team@corp.ru",
             subject, date, std::string(vrk::text::prefix_chars(body, 120)), body,
             attachment ? R"([{"name":"файл.pdf","size":1024,"mime":"application/pdf"}])" : "[]",
             rng() % 10 < 7 ? 1 : 0, rng() % 10 ? vrk::store::SqlParam("t" + std::to_string(thread)) : nullptr,
             rng() % 1000 == 0 ? vrk::store::SqlParam("archive") : nullptr}));
        if (rng() % 500 == 0)
            VRK_TRY(conn->execute("INSERT INTO alerts (message_id, kind, payload, created_at) VALUES (?1, "
                                  "'requisites_changed', '{}', 0)",
                                  {conn->last_insert_rowid()}));
    }
    return tx.commit();
}

// Opens the generated store, generating it first when the file is missing or
// was left incomplete. The handle lives as long as the process.
Store* open_bench_store() {
    const auto dir = std::filesystem::temp_directory_path() / "vrk-bench";
    std::filesystem::create_directories(dir);
    auto opened = Store::open_file((dir / "letters-100k-v3.sqlite").string());
    if (!opened) throw std::runtime_error(opened.error().text());
    auto* store = new Store(std::move(*opened));
    std::int64_t count = 0;
    {
        auto conn = store->lock();
        auto n = conn->query_row("SELECT COUNT(*) FROM messages", {},
                                 [](const vrk::store::Row& r) { return r.integer(0); });
        if (n) count = *n;
    }
    if (count != kLetters) {
        auto status = generate(*store);
        if (!status) throw std::runtime_error(status.error().text());
    }
    // Made (once per file) and checked before any timing, as the first folder
    // view of the handle would.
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
BENCHMARK(TextSearch)->Unit(benchmark::kMillisecond)->Apply(twenty_runs);
BENCHMARK(TextSearchInboxThreads)->Unit(benchmark::kMillisecond)->Apply(twenty_runs);
BENCHMARK(ThreadTotalsCheck)->Unit(benchmark::kMillisecond)->Apply(twenty_runs);
BENCHMARK(EncodeSummaries)->Unit(benchmark::kMicrosecond)->Apply(twenty_runs);
BENCHMARK_MAIN();
