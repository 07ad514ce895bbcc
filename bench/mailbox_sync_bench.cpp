// The first full synchronisation of a 10,000-letter mailbox on a loopback
// Dovecot into a fresh store (listing, download over parallel sessions,
// parsing, threading and indexing), side by side with mbsync pulling the same
// mailbox into a Maildir. Reports the seconds of each, the time until the
// first 300 letters were stored and our peak resident memory. Needs dovecot,
// mbsync (Debian's isync) and root.
#include <benchmark/benchmark.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "core/events/event_sink.hpp"
#include "core/mail/accounts.hpp"
#include "core/mail/imap/connect.hpp"
#include "core/mail/providers/provider_servers.hpp"
#include "core/mail/store_open_hooks.hpp"
#include "core/net/trust_roots.hpp"
#include "core/store/store.hpp"
#include "core/sync/mailbox_sync.hpp"
#include "core/text/base64.hpp"
#include "tests/imap/run_async.hpp"
#include "tests/support/dovecot.hpp"

namespace {

namespace asio = boost::asio;
using vrk::mail::ImapAuth;

constexpr std::size_t kLetters = 10000;
constexpr const char* kLogin = "bench@example.org";
constexpr const char* kPassword = "bench-password";

// Mostly short letters, some newsletters, some attachments, a few large files.
std::string realistic_letter(std::size_t index, std::mt19937& random) {
    const auto pick = [&](std::size_t low, std::size_t high) {
        return low + random() % (high - low);
    };
    const unsigned kind = random() % 100;
    const std::size_t size = kind < 55   ? pick(3000, 12000)
                             : kind < 85 ? pick(15000, 60000)
                             : kind < 97 ? pick(100000, 400000)
                                         : pick(500000, 2000000);
    std::string letter = "From: Отправитель " + std::to_string(index % 97) + " <sender" +
                         std::to_string(index % 97) +
                         "@firma.example>\r\nTo: bench@example.org\r\nSubject: Письмо номер " +
                         std::to_string(index) +
                         "\r\nDate: Mon, 03 Mar 2025 10:" + std::to_string(10 + index % 50) +
                         ":00 +0300\r\nMessage-ID: <bench-" + std::to_string(index) +
                         "@firma.example>\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; "
                         "boundary=\"b1\"\r\n\r\n";
    const std::string sentence =
        "Добрый день! Направляю материалы по договору и прошу подтвердить сроки поставки. ";
    std::string text;
    while (text.size() < std::min<std::size_t>(size, 8000)) text += sentence;
    letter +=
        "--b1\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: "
        "8bit\r\n\r\n" +
        text + "\r\n";
    if (size > 12000) {
        std::string bytes((size - letter.size()) * 3 / 4, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        const std::string encoded = vrk::text::base64_encode(bytes);
        letter +=
            "--b1\r\nContent-Type: application/pdf; name=\"doc.pdf\"\r\nContent-Transfer-Encoding: "
            "base64\r\n"
            "Content-Disposition: attachment; filename=\"doc.pdf\"\r\n\r\n";
        for (std::size_t at = 0; at < encoded.size(); at += 76)
            letter += encoded.substr(at, 76) + "\r\n";
    }
    return letter + "--b1--\r\n";
}

struct Mailbox {
    vrk::test::DovecotServer server{
        std::vector<vrk::test::DovecotServer::User>{{kLogin, kPassword}}};
    std::size_t bytes = 0;

    Mailbox() {
        if (!vrk::net::add_test_trust_anchor(server.ca_pem()))
            throw std::runtime_error("the test CA cannot be trusted");
        asio::io_context io;
        auto session = vrk::test::run_async(
            io, vrk::mail::imap_connect("127.0.0.1", server.port(), kLogin,
                                        ImapAuth(ImapAuth::Password{kPassword})));
        if (!session) throw std::runtime_error(session.error().text());
        std::mt19937 random(42);
        for (std::size_t first = 0; first < kLetters; first += 100) {
            vrk::mail::imap::Command append("APPEND");
            append.string("INBOX");
            for (std::size_t i = first; i < first + 100; ++i) {
                std::string letter = realistic_letter(i, random);
                bytes += letter.size();
                append.literal(std::move(letter));
            }
            auto appended = vrk::test::run_async(io, session->client().run(append));
            if (!appended) throw std::runtime_error(appended.failure().text());
        }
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

long status_kib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field)) return std::stol(line.substr(std::string(field).size()));
    return 0;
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

void FirstSyncIntoAFreshStore(benchmark::State& state) {
    Mailbox* box = nullptr;
    try {
        box = &mailbox();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    double first_300 = 0;
    long peak_added = 0;
    std::uint64_t stored = 0;
    for (auto _ : state) {
        state.PauseTiming();
        vrk::test::TempDir dir;
        auto store = vrk::store::Store::open_file((dir / "vrk.sqlite").string(),
                                                  vrk::mail::store_open_hooks());
        if (!store) return state.SkipWithError(store.error().text().c_str());
        (void)vrk::mail::insert_account(*store, "custom:bench", vrk::mail::MailProvider::Custom,
                                        kLogin, "bench", 1);
        asio::thread_pool blocking(4);
        asio::io_context io;
        vrk::sync::SyncServices services{*store, blocking.get_executor()};
        vrk::sync::MailboxRunHooks hooks;
        hooks.fresh_credentials =
            [](const vrk::mail::AccountSummary&) -> asio::awaitable<vrk::Result<ImapAuth>> {
            co_return ImapAuth(ImapAuth::Password{kPassword});
        };
        hooks.stop = [] { return false; };
        std::ofstream("/proc/self/clear_refs") << "5";
        const long baseline = status_kib("VmRSS:");
        state.ResumeTiming();

        FirstLetters sink(std::chrono::steady_clock::now());
        auto run = vrk::test::run_async(
            io, vrk::sync::sync_mailbox(services, sink, "custom:bench", hooks));
        state.PauseTiming();
        if (!run) return state.SkipWithError(run.error().text().c_str());
        stored = run->stored;
        first_300 = sink.seconds();
        peak_added = status_kib("VmHWM:") - baseline;
        state.ResumeTiming();
    }
    state.counters["letters"] = static_cast<double>(stored);
    state.counters["first_300_s"] = first_300;
    state.counters["peak_added_MiB"] = static_cast<double>(peak_added) / 1024.0;
    state.counters["mailbox_MB"] = static_cast<double>(box->bytes) / 1e6;
}

void MbsyncIntoAMaildir(benchmark::State& state) {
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
            << "IMAPAccount bench\nHost localhost\nPort " << box->server.port() << "\nUser "
            << kLogin << "\nPass " << kPassword << "\nSSLType IMAPS\nCertificateFile "
            << (dir / "ca.pem").string()
            << "\n\nIMAPStore remote\nAccount bench\n\nMaildirStore local\nPath "
            << (dir / "maildir").string() << "/\nInbox " << (dir / "maildir" / "INBOX").string()
            << "\n\nChannel pull\nFar :remote:\nNear :local:\nPatterns INBOX\nSync Pull\nCreate "
               "Near\n"
               "SyncState *\n";
        const std::string command = "mbsync -q -c " + (dir / "mbsyncrc").string() + " pull";
        state.ResumeTiming();
        const int status = std::system(command.c_str());
        state.PauseTiming();
        if (status != 0) return state.SkipWithError("mbsync failed");
        std::size_t files = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "maildir"))
            files += entry.is_regular_file() && entry.path().parent_path().filename() == "new";
        state.counters["letters"] = static_cast<double>(files);
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(FirstSyncIntoAFreshStore)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(2);
BENCHMARK(MbsyncIntoAMaildir)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(2);
BENCHMARK_MAIN();
