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
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/mail/imap/connect.hpp"
#include "core/mail/imap/listing.hpp"
#include "core/net/trust_roots.hpp"
#include "core/text/base64.hpp"
#include "tests/imap/run_async.hpp"
#include "tests/support/dovecot.hpp"

namespace {

namespace asio = boost::asio;
using vrk::mail::ImapAuth;

constexpr std::size_t kLetters = 10000;
constexpr std::size_t kLettersPerAppend = 100;
constexpr const char* kLogin = "bench";
constexpr const char* kPassword = "bench-password";

// Letter sizes as a manager's inbox has them: mostly short, some newsletters,
// some attachments, a few large files.
std::size_t realistic_size(std::mt19937& random) {
    const auto pick = [&](std::size_t low, std::size_t high) { return low + random() % (high - low); };
    const unsigned kind = random() % 100;
    if (kind < 55) return pick(3000, 12000);
    if (kind < 85) return pick(15000, 60000);
    if (kind < 97) return pick(100000, 400000);
    return pick(500000, 2000000);
}

std::string make_letter(std::size_t index, std::size_t size, std::mt19937& random) {
    std::string letter = "From: Отправитель " + std::to_string(index % 97) + " <sender" + std::to_string(index % 97) +
                         "@firma.example>\r\nTo: bench@example.org\r\nSubject: Письмо номер " + std::to_string(index) +
                         "\r\nDate: Mon, 03 Mar 2025 10:" + std::to_string(10 + index % 50) +
                         ":00 +0300\r\nMessage-ID: <bench-" + std::to_string(index) +
                         "@firma.example>\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n";
    const std::string sentence = "Добрый день! Направляю материалы по договору и прошу подтвердить сроки поставки. ";
    std::string text;
    const std::size_t text_size = std::min<std::size_t>(size, 8000);
    while (text.size() < text_size) text += sentence;
    letter += "--b1\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + text + "\r\n";
    if (size > 12000) {
        // The rest is an attachment, as base64 of bytes that do not compress.
        std::string bytes((size - letter.size()) * 3 / 4, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        const std::string encoded = vrk::text::base64_encode(bytes);
        letter += "--b1\r\nContent-Type: application/pdf; name=\"doc.pdf\"\r\nContent-Transfer-Encoding: base64\r\n"
                  "Content-Disposition: attachment; filename=\"doc.pdf\"\r\n\r\n";
        for (std::size_t at = 0; at < encoded.size(); at += 76) letter += encoded.substr(at, 76) + "\r\n";
    }
    letter += "--b1--\r\n";
    return letter;
}

struct Mailbox {
    vrk::test::DovecotServer server{std::vector<vrk::test::DovecotServer::User>{{kLogin, kPassword}}};
    std::vector<std::uint32_t> uids;
    std::size_t bytes = 0;

    Mailbox() {
        if (!vrk::net::add_test_trust_anchor(server.ca_pem())) throw std::runtime_error("the test CA cannot be trusted");
        asio::io_context io;
        auto session = vrk::test::run_async(io, vrk::mail::imap_connect("127.0.0.1", server.port(), kLogin,
                                                                        ImapAuth(ImapAuth::Password{kPassword})));
        if (!session) throw std::runtime_error(session.error().text());
        std::mt19937 random(42);
        for (std::size_t first = 0; first < kLetters; first += kLettersPerAppend) {
            // MULTIAPPEND: many letters in one command.
            vrk::mail::imap::Command append("APPEND");
            append.string("INBOX");
            for (std::size_t i = first; i < first + kLettersPerAppend; ++i) {
                std::string letter = make_letter(i, realistic_size(random), random);
                bytes += letter.size();
                append.literal(std::move(letter));
            }
            auto appended = vrk::test::run_async(io, session->client().run(append));
            if (!appended) throw std::runtime_error(appended.failure().text());
        }
        auto found = vrk::test::run_async(io, vrk::mail::search_uids(*session, "INBOX"));
        if (!found) throw std::runtime_error(found.error().text());
        uids = std::move(found->uids);
    }
};

Mailbox& mailbox() {
    static Mailbox box;
    return box;
}

long resident_peak_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
    return 0;
}

long resident_now_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
    return 0;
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
        std::deque<std::vector<std::uint32_t>> batches;
        for (std::size_t at = 0; at < box->uids.size(); at += vrk::mail::kFetchRunLetters)
            batches.emplace_back(box->uids.begin() + at,
                                 box->uids.begin() + std::min(box->uids.size(), at + vrk::mail::kFetchRunLetters));
        std::mutex queue_lock;
        std::string failure;
        // The peak counter starts again from what the process holds now (Linux: write 5 to clear_refs).
        std::ofstream("/proc/self/clear_refs") << "5";
        const long baseline = resident_now_kib();
        std::vector<std::thread> workers;
        for (std::size_t s = 0; s < sessions; ++s) {
            workers.emplace_back([&] {
                asio::io_context io;
                auto session = vrk::test::run_async(io, vrk::mail::imap_connect("127.0.0.1", box->server.port(), kLogin,
                                                                                ImapAuth(ImapAuth::Password{kPassword})));
                auto selected = session ? vrk::test::run_async(io, vrk::mail::search_uids(*session, "INBOX"))
                                        : vrk::Result<vrk::mail::FolderUids>(session.error());
                if (!selected) {
                    std::lock_guard lock(queue_lock);
                    failure = selected.error().text();
                    return;
                }
                for (;;) {
                    std::vector<std::uint32_t> batch;
                    {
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
                    for (const auto& letter : *fetched) received += std::min<std::int64_t>(letter.size, vrk::mail::kFetchedLetterBytes);
                }
            });
        }
        for (auto& worker : workers) worker.join();
        added_peak_kib = resident_peak_kib() - baseline;
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            return;
        }
    }
    state.counters["letters/s"] = benchmark::Counter(static_cast<double>(letters.load()), benchmark::Counter::kIsRate);
    state.counters["MB/s"] =
        benchmark::Counter(static_cast<double>(received.load()) / 1e6, benchmark::Counter::kIsRate);
    state.counters["peak_added_MiB"] = static_cast<double>(added_peak_kib) / 1024.0;
    state.counters["mailbox_MB"] = static_cast<double>(box->bytes) / 1e6;
}

}  // namespace

BENCHMARK(FetchMailbox)->Arg(1)->Arg(4)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK_MAIN();
