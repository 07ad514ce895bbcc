// Downloading a mailbox: 10,000 letters of realistic sizes (short notes, HTML
// newsletters, letters with attachments, a few large ones) fetched from a
// loopback Dovecot with fetch_batch (runs of 50, at most 192 KiB of each,
// parsed as they arrive) over 1 and over 4 parallel sessions, each session on
// a thread of its own. Reports letters per second, the bytes received and the
// peak resident memory the download added. Needs dovecot installed and root.
#include <benchmark/benchmark.h>

#include <boost/asio/io_context.hpp>

#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/mail/imap/connect.hpp"
#include "core/mail/imap/listing.hpp"
#include "tests/imap/run_async.hpp"
#include "tests/support/dovecot.hpp"
#include "tests/support/generated_letters.hpp"
#include "tests/support/resident_memory.hpp"

namespace {

namespace asio = boost::asio;
using vrk::mail::ImapAuth;

// Times how fast one or more parallel sessions empty a shared queue of UID batches. The mailbox is
// filled and its UIDs are listed once, before any timing, and later runs reuse it. Inside the
// timed loop each worker thread connects, lists INBOX and takes batches until none are left, so
// connecting counts towards the time. One mutex guards the queue and the failure text, the totals
// are atomic, and the main thread reads the results only after joining the workers.
constexpr std::size_t kLetters = 10000;
constexpr const char* kLogin = "bench";
constexpr const char* kPassword = "bench-password";

// Members are initialised in the order they are declared: the server has to exist before
// fill_inbox puts letters into it, and both are done before the constructor body connects to list
// the UIDs.
struct Mailbox {
    vrk::test::DovecotServer server{std::vector<vrk::test::DovecotServer::User>{{kLogin, kPassword}}};
    std::size_t bytes = vrk::test::fill_inbox(server, kLogin, kPassword, kLetters);
    std::vector<std::uint32_t> uids;

    Mailbox() {
        asio::io_context io;
        auto session = vrk::test::run_async(io, vrk::mail::imap_connect("127.0.0.1", server.port(), kLogin,
                                                                        ImapAuth(ImapAuth::Password{kPassword})));
        // A failed connect is passed on as the error of the search, so the one check below covers
        // both steps.
        auto found = session ? vrk::test::run_async(io, vrk::mail::search_uids(*session, "INBOX"))
                             : vrk::Result<vrk::mail::FolderUids>(session.error());
        if (!found) throw std::runtime_error(found.error().text());
        uids = std::move(found->uids);
    }
};

// Built on the first call. If the constructor throws, the static stays unbuilt and the next call
// tries again.
Mailbox& mailbox() {
    static Mailbox box;
    return box;
}

void FetchMailbox(benchmark::State& state) {
    const auto sessions = static_cast<std::size_t>(state.range(0));
    Mailbox* box = nullptr;
    try {
        box = &mailbox();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    std::atomic<std::size_t> letters{0};
    std::atomic<std::size_t> received{0};
    long added_peak_kib = 0;
    for (auto _ : state) {
        // Rebuilt in each iteration because the workers empty it. With runs of 50, 10,000 UIDs
        // make 200 batches; std::min shortens the last one when the count does not divide evenly,
        // so 120 UIDs would give 50, 50 and 20.
        std::deque<std::vector<std::uint32_t>> batches;
        for (std::size_t at = 0; at < box->uids.size(); at += vrk::mail::kFetchRunLetters)
            batches.emplace_back(box->uids.begin() + at,
                                 box->uids.begin() + std::min(box->uids.size(), at + vrk::mail::kFetchRunLetters));
        std::mutex queue_lock;
        std::string failure;
        const long baseline = vrk::test::restart_resident_peak_kib();
        std::vector<std::thread> workers;
        for (std::size_t s = 0; s < sessions; ++s) {
            // The lambda refers to locals of this iteration, so the threads must be joined before
            // the iteration ends.
            workers.emplace_back([&] {
                asio::io_context io;
                auto session = vrk::test::run_async(io, vrk::mail::imap_connect("127.0.0.1", box->server.port(), kLogin,
                                                                                ImapAuth(ImapAuth::Password{kPassword})));
                auto selected = session ? vrk::test::run_async(io, vrk::mail::search_uids(*session, "INBOX"))
                                        : vrk::Result<vrk::mail::FolderUids>(session.error());
                if (!selected) {
                    // A failing worker stops alone while the others go on emptying the queue. If
                    // several fail, the text written last is the one reported.
                    std::lock_guard lock(queue_lock);
                    failure = selected.error().text();
                    return;
                }
                for (;;) {
                    std::vector<std::uint32_t> batch;
                    {
                        // The lock is held only while a batch is taken, not while it is fetched;
                        // otherwise the sessions would download one after another.
                        std::lock_guard lock(queue_lock);
                        if (batches.empty()) break;
                        batch = std::move(batches.front());
                        batches.pop_front();
                    }
                    auto fetched = vrk::test::run_async(io, vrk::mail::fetch_batch(*session, std::move(batch)));
                    if (!fetched) {
                        std::lock_guard lock(queue_lock);
                        failure = fetched.error().text();
                        return;
                    }
                    letters += fetched->size();
                    // Counts no more than the part of a letter that is fetched: at 192 KiB, a
                    // letter of 1 MiB adds 196,608 bytes.
                    for (const auto& letter : *fetched) received += std::min<std::int64_t>(letter.size, vrk::mail::kFetchedLetterBytes);
                }
            });
        }
        for (auto& worker : workers) worker.join();
        added_peak_kib = vrk::test::resident_peak_kib() - baseline;
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            return;
        }
    }
    // The rate is taken over wall-clock time because of UseRealTime below; the main thread mostly
    // waits in join, so its CPU time would say little about the download.
    state.counters["letters/s"] = benchmark::Counter(static_cast<double>(letters.load()), benchmark::Counter::kIsRate);
    state.counters["MB/s"] =
        benchmark::Counter(static_cast<double>(received.load()) / 1e6, benchmark::Counter::kIsRate);
    state.counters["peak_added_MiB"] = static_cast<double>(added_peak_kib) / 1024.0;
    state.counters["mailbox_MB"] = static_cast<double>(box->bytes) / 1e6;
}

}  // namespace

BENCHMARK(FetchMailbox)->Arg(1)->Arg(4)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK_MAIN();
