// The mail account commands as the page calls them, in process with the real
// command table and runtime: from `add_account_password` of a 10,000-letter
// mailbox on a loopback Dovecot to its first 300 letters stored and to all of
// them (the first synchronisation the command starts, until it records its
// outcome); and the latency of `domain_info` and `discover_servers` with
// loopback DNS and HTTPS peers. The vault is kept in memory, so the keyring's
// own cost (vault_bench) is not in the figures. Needs dovecot and root.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "app/accounts/sign_in_services.hpp"
#include "app/commands/command_list.hpp"
#include "app/commands/dispatcher.hpp"
#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "core/json/writer.hpp"
#include "core/mail/letters/store_open_hooks.hpp"
#include "core/net/trust_roots.hpp"
#include "core/store/store.hpp"
#include "platform/credential_store/memory_store.hpp"
#include "tests/support/dns_responder.hpp"
#include "tests/support/dovecot.hpp"
#include "tests/support/generated_letters.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/web_responder.hpp"

namespace {

using namespace vrk;
using Clock = std::chrono::steady_clock;

// Well above the 300 letters that `TimingShell` waits for, so both times can be told apart.
constexpr std::size_t kLetters = 10000;
constexpr const char* kLogin = "bench@example.org";
constexpr const char* kPassword = "bench-password";

// Notes when the letters announced by "sync-progress" reach 300 and when the
// run's outcome is recorded ("accounts-updated").
class TimingShell final : public shell::WindowShell {
public:
    // Events and the benchmark's own thread meet in the fields below, so each access takes the
    // lock.
    void deliver(std::string_view name, std::string_view payload) override {
        std::lock_guard lock(mu_);
        if (name == "sync-progress") {
            // The key with its quotes and colon is 12 characters long, so the number starts at `at
            // + 12`: {"storedNow":120} adds 120. Parsing stops at the first character that is no
            // digit. The rest is copied into a string because strtoull needs a terminating zero,
            // which a view does not promise.
            if (const auto at = payload.find("\"storedNow\":"); at != std::string_view::npos)
                stored_ += std::strtoull(std::string(payload.substr(at + 12)).c_str(), nullptr, 10);
            // Set once, at the event that crosses the mark: after three events of 120 the sum is
            // 360, and the third one's time stays.
            if (stored_ >= 300 && !first_300_) first_300_ = Clock::now();
        } else if (name == "accounts-updated") {
            recorded_ = Clock::now();
            cv_.notify_all();
        }
    }
    void restart() override {}
    std::optional<std::string> install_update(const shell::DownloadedUpdate&) override { return std::nullopt; }
    std::optional<std::string> open_link(const std::string&) override { return std::nullopt; }
    std::optional<std::string> notify(const std::string&, const std::string&) override { return std::nullopt; }

    // The condition is tested before sleeping, so an outcome recorded before this call is not
    // missed. There is no time limit: without an "accounts-updated" event the wait does not end.
    Clock::time_point wait_recorded() {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return recorded_.has_value(); });
        return *recorded_;
    }
    // Empty while fewer than 300 letters have been announced.
    std::optional<Clock::time_point> first_300() {
        std::lock_guard lock(mu_);
        return first_300_;
    }
    std::uint64_t stored() {
        std::lock_guard lock(mu_);
        return stored_;
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::uint64_t stored_ = 0;
    std::optional<Clock::time_point> first_300_;
    std::optional<Clock::time_point> recorded_;
};

// The application in process: a fresh store, the real table and runtime.
struct App {
    // Throws when the store cannot be opened, as a constructor has no other way to report it.
    explicit App(accounts::SignInServices services) {
        auto opened = store::Store::open_file((dir.path() / "vrk.sqlite").string(), mail::store_open_hooks());
        if (!opened) throw std::runtime_error(opened.error().text());
        managed.manage(std::make_shared<shell::AppState>(std::make_shared<store::Store>(std::move(*opened))));
        // Has to be set before `services` is moved away below. It points at this object's own
        // vault, so the managed services must not be used after the App is gone.
        services.vault = &vault;
        managed.manage(std::make_shared<accounts::SignInServices>(std::move(services)));
    }

    // Makes the asynchronous command a blocking call. The reply captures this function's locals by
    // reference, which holds because the function does not return before the answer has arrived.
    commands::Answer call(std::string name, json::Value args) {
        std::mutex mu;
        std::condition_variable cv;
        std::optional<commands::Answer> answer;
        commands::serve_call(table, commands::CommandCall{
                                        .name = std::move(name),
                                        .args = std::move(args),
                                        .reply = commands::CommandReply([&](commands::Answer a) {
                                            // Notifying with the lock held keeps `cv` alive during
                                            // the call: the waiter cannot return and destroy it
                                            // before it gets the mutex back.
                                            std::lock_guard lock(mu);
                                            answer = std::move(a);
                                            cv.notify_all();
                                        }),
                                        .app = &handle,
                                    });
        std::unique_lock lock(mu);
        cv.wait(lock, [&] { return answer.has_value(); });
        return *answer;
    }

    // Members are destroyed in reverse order: the handle and the runtime go before the states, the
    // shell and the vault, and the folder with the store's file goes last.
    test::TempDir dir;
    secrets::Vault vault{std::make_shared<platform::MemoryCredentialStore>()};
    const commands::CommandTable table = commands::application_commands();
    TimingShell shell;
    shell::ManagedStates managed;
    shell::Runtime runtime;
    shell::AppHandle handle{runtime, managed, shell};
};

struct Mailbox {
    // Declared before `bytes`, whose initialiser fills this server's inbox.
    test::DovecotServer server{std::vector<test::DovecotServer::User>{{kLogin, kPassword}}};
    std::size_t bytes = test::fill_inbox(server, kLogin, kPassword, kLetters);
};

// Times the command's answer, the first 300 letters and the recorded outcome from one common
// start.
void AddPasswordMailboxUntilStored(benchmark::State& state) {
    static std::unique_ptr<Mailbox> box;
    try {
        // Built once and kept for later repetitions. If it throws, `box` stays empty, so the next
        // repetition tries again, and this one is reported as skipped.
        if (!box) box = std::make_unique<Mailbox>();
    } catch (const std::exception& e) {
        return state.SkipWithError(e.what());
    }
    // Each pass overwrites these, so the counters show the last one.
    double first_300 = 0, all = 0, answered = 0;
    std::uint64_t stored = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new App has an empty store, so each pass fetches the whole mailbox again. It is built
        // while the clock is paused.
        auto app = std::make_unique<App>(accounts::SignInServices{});
        const json::Value args = {{"provider", "custom"},
                                  {"email", kLogin},
                                  {"password", kPassword},
                                  {"label", "bench"},
                                  {"servers",
                                   {{"imapHost", "127.0.0.1"},
                                    {"imapPort", box->server.port()},
                                    {"smtpHost", "127.0.0.1"},
                                    {"smtpPort", 0}}}};
        state.ResumeTiming();
        const auto start = Clock::now();
        const auto answer = app->call("add_account_password", args);
        const auto answered_at = Clock::now();
        if (!answer.ok) return state.SkipWithError(answer.json.c_str());
        // The answer does not end the measurement: the synchronisation is timed until its outcome
        // is recorded.
        const auto recorded = app->shell.wait_recorded();
        state.PauseTiming();
        answered = std::chrono::duration<double>(answered_at - start).count();
        all = std::chrono::duration<double>(recorded - start).count();
        // With fewer than 300 letters announced, the figure keeps its former value, 0 in a first
        // pass.
        if (auto first = app->shell.first_300()) first_300 = std::chrono::duration<double>(*first - start).count();
        stored = app->shell.stored();
        // Tearing down the App must come before the clock resumes, or it would be counted.
        app.reset();
        state.ResumeTiming();
    }
    state.counters["answered_s"] = answered;
    state.counters["first_300_s"] = first_300;
    state.counters["all_s"] = all;
    state.counters["letters"] = static_cast<double>(stored);
}

constexpr const char* kDocument = R"(<clientConfig><emailProvider id="firm.test">
<incomingServer type="imap"><hostname>imap.firm.test</hostname><port>993</port><socketType>SSL</socketType></incomingServer>
<outgoingServer type="smtp"><hostname>smtp.firm.test</hostname><port>465</port><socketType>SSL</socketType></outgoingServer>
</emailProvider></clientConfig>)";

// Loopback peers for discovery: a DNS server with the MX records and an HTTPS
// server that every web request reaches.
struct Peers {
    // The order matters: the authority works in this folder, and the web server's certificate is
    // issued by the authority.
    test::TempDir dir;
    test::TestCa ca{dir.path()};
    test::WebResponder web{ca.issue_server("discovery", {"autoconfig.firm.test", "firm.test", "mail.firm.test",
                                                          "company.test", "autoconfig.company.test",
                                                          "mail.company.test"})};
    test::DnsResponder dns;

    // The test authority joins the process's trust anchors, so that the responder's certificate
    // can be verified.
    Peers() {
        (void)net::add_test_trust_anchor(ca.ca_pem());
        web.answer("/mail/config-v1.1.xml", {404, "", {}});
        web.answer_with("/.well-known/autoconfig/mail/config-v1.1.xml", [](const test::SeenRequest& r) {
            // Matching the whole header line, with both line ends, keeps "autoconfig.firm.test"
            // from passing as "firm.test". Only firm.test gets the document; other hosts get 404
            // on this path.
            if (r.head.find("\r\nHost: firm.test\r\n") == std::string::npos) return test::CannedAnswer{404, "", {}};
            return test::CannedAnswer{200, kDocument, {}};
        });
        dns.add_mx("company.test", 10, "mx.yandex.net.");
    }
    accounts::SignInServices services() const {
        accounts::SignInServices s;
        s.discovery.lookup.web.connect_to = {"::127.0.0.1:" + std::to_string(web.port())};
        s.discovery.lookup.resolver.servers = {{"127.0.0.1", dns.port()}};
        // With no such endpoints left, name lookups stay with the loopback server above.
        s.discovery.lookup.doh_endpoints.clear();
        return s;
    }
};

// The peers are shared by all the captures below and set up once, so the trust anchor is added
// once. One App serves all passes of a run and is built outside the timed loop.
void DiscoveryCommand(benchmark::State& state, const char* command, const char* email) {
    static Peers peers;
    App app(peers.services());
    for (auto _ : state) {
        const auto answer = app.call(command, {{"email", email}});
        if (!answer.ok) return state.SkipWithError(answer.json.c_str());
    }
}

}  // namespace

// Real time is used since the calling thread mostly waits, and its processor time would leave out
// the work of others.
BENCHMARK(AddPasswordMailboxUntilStored)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK_CAPTURE(DiscoveryCommand, domain_info_consumer, "domain_info", "ivan@gmail.com")
    ->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(DiscoveryCommand, domain_info_mx, "domain_info", "boss@company.test")
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DiscoveryCommand, discover_servers_table, "discover_servers", "ivan@gmail.com")
    ->Unit(benchmark::kMicrosecond)->UseRealTime();
// firm.test is the domain whose well-known path returns the document.
BENCHMARK_CAPTURE(DiscoveryCommand, discover_servers_autoconfig, "discover_servers", "boss@firm.test")
    ->Unit(benchmark::kMillisecond)->UseRealTime();
// company.test gets 404 on both configuration paths but has an MX record.
BENCHMARK_CAPTURE(DiscoveryCommand, discover_servers_mx, "discover_servers", "boss@company.test")
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
