// The first full synchronisation of a 10,000-letter mailbox on a loopback
// Dovecot into a fresh store (listing, download over parallel sessions,
// parsing, threading and indexing), side by side with mbsync pulling the same
// mailbox into a Maildir, once as mbsync comes (forcing every letter to disk)
// and once with "FSync no". Reports the seconds of each, the time until the
// first 300 letters were stored, and the peak resident memory that our run
// added beside mbsync's whole peak. Needs dovecot, mbsync (Debian's isync)
// and root.
#include <benchmark/benchmark.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "core/events/event_sink.hpp"
#include "core/mail/accounts/accounts.hpp"
#include "core/mail/imap/connect.hpp"
#include "core/mail/providers/provider_servers.hpp"
#include "core/mail/letters/letter_storing.hpp"
#include "core/mail/letters/store_open_hooks.hpp"
#include "core/mail/parse/letter_parser.hpp"
#include "core/store/store.hpp"
#include "core/sync/mailbox_sync.hpp"
#include "tests/imap/run_async.hpp"
#include "tests/support/dovecot.hpp"
#include "tests/support/generated_letters.hpp"
#include "tests/support/resident_memory.hpp"

namespace {

namespace asio = boost::asio;
using vrk::mail::ImapAuth;

constexpr std::size_t kLetters = 10000;
constexpr const char* kLogin = "bench@example.org";
constexpr const char* kPassword = "bench-password";

struct Mailbox {
    vrk::test::DovecotServer server{
        std::vector<vrk::test::DovecotServer::User>{{kLogin, kPassword}}};
    std::size_t bytes = vrk::test::fill_inbox(server, kLogin, kPassword, kLetters);

    Mailbox() {
        vrk::mail::Servers servers;
        servers.imap_host = "127.0.0.1";
        servers.imap_port = server.port();
        servers.smtp_host = "127.0.0.1";
        vrk::mail::set_custom_servers(kLogin, servers);
    }
};

Mailbox& mailbox() {
    static Mailbox box;
    return box;
}

// Notes when the stored letters announced by "sync-progress" reach 300.
class FirstLetters : public vrk::events::EventSink {
  public:
    explicit FirstLetters(std::chrono::steady_clock::time_point start) : start_(start) {}
    void deliver(std::string_view name, std::string_view payload) override {
        if (name != "sync-progress") return;
        const auto at = payload.find("\"storedNow\":");
        if (at == std::string_view::npos) return;
        std::lock_guard lock(mu_);
        stored_ += std::strtoull(std::string(payload.substr(at + 12)).c_str(), nullptr, 10);
        if (stored_ >= 300 && seconds_ < 0)
            seconds_ =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }
    double seconds() const { return seconds_; }

  private:
    std::chrono::steady_clock::time_point start_;
    std::mutex mu_;
    std::uint64_t stored_ = 0;
    double seconds_ = -1;
};

// A new store in `dir` with the bench's account.
vrk::Result<vrk::store::Store> fresh_store(const vrk::test::TempDir& dir) {
    auto store = vrk::store::Store::open_file((dir / "vrk.sqlite").string(), vrk::mail::store_open_hooks());
    if (store)
        (void)vrk::mail::insert_account(*store, "custom:bench", vrk::mail::MailProvider::Custom, kLogin, "bench", 1);
    return store;
}

void FirstSyncIntoAFreshStore(benchmark::State& state) {
    Mailbox* box = nullptr;
    try {
        box = &mailbox();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    double first_300 = 0;
    long peak_added = 0, peak = 0;
    std::uint64_t stored = 0;
    for (auto _ : state) {
        state.PauseTiming();
        vrk::test::TempDir dir;
        auto store = fresh_store(dir);
        if (!store) return state.SkipWithError(store.error().text().c_str());
        asio::thread_pool blocking(4);
        asio::io_context io;
        vrk::sync::SyncServices services{*store, blocking.get_executor()};
        vrk::sync::MailboxRunHooks hooks;
        hooks.fresh_credentials =
            [](const vrk::mail::AccountSummary&) -> asio::awaitable<vrk::Result<ImapAuth>> {
            co_return ImapAuth(ImapAuth::Password{kPassword});
        };
        hooks.stop = [] { return false; };
        const long baseline = vrk::test::restart_resident_peak_kib();
        state.ResumeTiming();

        FirstLetters sink(std::chrono::steady_clock::now());
        auto run = vrk::test::run_async(
            io, vrk::sync::sync_mailbox(services, sink, "custom:bench", hooks));
        state.PauseTiming();
        if (!run) return state.SkipWithError(run.error().text().c_str());
        stored = run->stored;
        first_300 = sink.seconds();
        peak = vrk::test::resident_peak_kib();
        peak_added = peak - baseline;
        state.ResumeTiming();
    }
    state.counters["letters"] = static_cast<double>(stored);
    state.counters["first_300_s"] = first_300;
    state.counters["peak_added_MiB"] = static_cast<double>(peak_added) / 1024.0;
    state.counters["process_peak_MiB"] = static_cast<double>(peak) / 1024.0;
    state.counters["mailbox_MB"] = static_cast<double>(box->bytes) / 1e6;
}

// The store's share of the first synchronisation, which one writer does
// alone: the same letters, parsed beforehand (as the sessions' threads do),
// stored in batches of 50 into a fresh store. With split_ahead 1 the words
// for the full-text index come split, as the synchronisation hands them over.
// Timed on one thread, so a busy machine blurs it less than the whole run.
void StoreTheLettersOfAFirstSync(benchmark::State& state) {
    constexpr std::size_t kBatch = 50;
    constexpr std::size_t kFetchedBytes = 196'608;
    std::mt19937 random(42);
    std::vector<vrk::mail::ParsedLetter> letters;
    for (std::size_t i = 0; i < kLetters; ++i) {
        std::string raw = vrk::test::generated_letter(i, random);
        const auto size = static_cast<std::int64_t>(raw.size());
        raw.resize(std::min(raw.size(), kFetchedBytes));
        auto letter = vrk::mail::parse_letter(static_cast<std::uint32_t>(i + 1), raw, false, 0, size, false);
        if (!letter) return state.SkipWithError(letter.error().text().c_str());
        if (state.range(0) == 1) vrk::mail::split_index_words(*letter);
        letters.push_back(std::move(*letter));
    }
    for (auto _ : state) {
        state.PauseTiming();
        vrk::test::TempDir dir;
        auto store = fresh_store(dir);
        if (!store) return state.SkipWithError(store.error().text().c_str());
        auto mailbox_id = store->lock()->query_row(
            "INSERT INTO mailboxes (account_id, name, role) VALUES ('custom:bench', 'INBOX', 'inbox') "
            "RETURNING id",
            {}, [](const vrk::store::Row& row) { return row.integer(0); });
        if (!mailbox_id) return state.SkipWithError(mailbox_id.error().text().c_str());
        state.ResumeTiming();
        for (std::size_t at = 0; at < letters.size(); at += kBatch) {
            state.PauseTiming();
            const std::vector<vrk::mail::ParsedLetter> batch(
                letters.begin() + static_cast<std::ptrdiff_t>(at),
                letters.begin() + static_cast<std::ptrdiff_t>(std::min(letters.size(), at + kBatch)));
            state.ResumeTiming();
            auto stored = vrk::mail::insert_messages(*store, "custom:bench", *mailbox_id, batch);
            if (!stored) return state.SkipWithError(stored.error().text().c_str());
        }
    }
}

// Runs mbsync with its arguments under GNU time and answers mbsync's peak
// resident memory (KiB), or -1 when it failed. time forks mbsync from its own
// small process: a child spawned from this one directly would be charged this
// process's memory, which it shares until it starts mbsync.
long run_mbsync(const std::vector<std::string>& args, const std::filesystem::path& peak_file) {
    std::vector<std::string> all = {"/usr/bin/time", "-f", "%M", "-o", peak_file.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (const auto& a : all) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    long peak = -1;
    std::ifstream(peak_file) >> peak;
    return peak;
}

// With `fsync` false the configuration says "FSync no": mbsync then leaves
// the letters to the page cache, as our store's log does between checkpoints.
void MbsyncIntoAMaildir(benchmark::State& state, bool fsync) {
    Mailbox* box = nullptr;
    try {
        box = &mailbox();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        vrk::test::TempDir dir;
        std::ofstream(dir / "ca.pem") << box->server.ca_pem();
        std::filesystem::create_directories(dir / "maildir");
        std::ofstream(dir / "mbsyncrc")
            << (fsync ? "" : "FSync no\n\n") << "IMAPAccount bench\nHost localhost\nPort " << box->server.port() << "\nUser "
            << kLogin << "\nPass " << kPassword << "\nSSLType IMAPS\nCertificateFile "
            << (dir / "ca.pem").string()
            << "\n\nIMAPStore remote\nAccount bench\n\nMaildirStore local\nPath "
            << (dir / "maildir").string() << "/\nInbox " << (dir / "maildir" / "INBOX").string()
            << "\n\nChannel pull\nFar :remote:\nNear :local:\nPatterns INBOX\nSync Pull\nCreate "
               "Near\n"
               "SyncState *\n";
        state.ResumeTiming();
        const long peak =
            run_mbsync({"/usr/bin/mbsync", "-q", "-c", (dir / "mbsyncrc").string(), "pull"}, dir / "peak");
        state.PauseTiming();
        if (peak < 0) return state.SkipWithError("mbsync failed");
        state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
        std::size_t files = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "maildir"))
            files += entry.is_regular_file() && entry.path().parent_path().filename() == "new";
        state.counters["letters"] = static_cast<double>(files);
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(StoreTheLettersOfAFirstSync)
    ->ArgName("split_ahead")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK(FirstSyncIntoAFreshStore)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(2);
BENCHMARK_CAPTURE(MbsyncIntoAMaildir, fsync_each_letter, true)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(2);
BENCHMARK_CAPTURE(MbsyncIntoAMaildir, fsync_no, false)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(2);
BENCHMARK_MAIN();
