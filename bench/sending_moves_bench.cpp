// Sending a 10 MB letter through aiosmtpd over STARTTLS with a sign-in, then
// filing its copy in a loopback Dovecot's Sent; and one pass of the server
// step that moves 5,000 stored letters to the trash on Dovecot and records
// the moves in the store. Reports the seconds of each step. Needs dovecot,
// python3-aiosmtpd and root.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/accounts/account_sync.hpp"
#include "app/accounts/account_sync_services.hpp"
#include "app/letters/letter_moves.hpp"
#include "app/letters/server_moves.hpp"
#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "core/mail/accounts/accounts.hpp"
#include "core/mail/accounts/folder_bookkeeping.hpp"
#include "core/mail/imap/command.hpp"
#include "core/mail/imap/connect.hpp"
#include "core/mail/imap/folder_commands.hpp"
#include "core/mail/imap/moves.hpp"
#include "core/mail/letters/store_open_hooks.hpp"
#include "core/mail/providers/provider_servers.hpp"
#include "core/mail/smtp/send_outgoing.hpp"
#include "core/net/trust_roots.hpp"
#include "core/store/store.hpp"
#include "core/text/base64.hpp"
#include "tests/support/dovecot.hpp"
#include "tests/support/generated_letters.hpp"
#include "tests/support/smtp_server.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_ca.hpp"

namespace {

using namespace vrk;
using Clock = std::chrono::steady_clock;

constexpr const char* kLogin = "bench@example.org";
constexpr const char* kPassword = "bench-password";
// Size before encoding; base64 turns it into 13,981,016 characters, so the message sent is about a
// third larger.
constexpr std::size_t kAttachmentBytes = 10 * 1024 * 1024;
// Both the number of letters put on the server and the number the store must hold before the moves
// are timed.
constexpr std::size_t kLetters = 5000;

// Gives the AppHandle the window it must be built with, while events, restarts, links and
// notifications go nowhere.
class QuietShell final : public shell::WindowShell {
  public:
    void deliver(std::string_view, std::string_view) override {}
    void restart() override {}
    std::optional<std::string> install_update(const shell::DownloadedUpdate&) override {
        return std::nullopt;
    }
    std::optional<std::string> open_link(const std::string&) override { return std::nullopt; }
    std::optional<std::string> notify(const std::string&, const std::string&) override {
        return std::nullopt;
    }
};

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The servers are registered under the login, so this has to run before any step that looks them
// up for the account. Each benchmark calls it with the port of its own Dovecot.
void point_at(std::uint16_t imap_port, std::uint16_t smtp_port) {
    mail::Servers servers;
    servers.imap_host = "127.0.0.1";
    servers.imap_port = imap_port;
    servers.smtp_host = "127.0.0.1";
    servers.smtp_port = smtp_port;
    mail::set_custom_servers(kLogin, servers);
}

// Servers, the Sent folder and the encoded attachment are made once, before the loop. Each
// iteration then sends the letter and files exactly the bytes that were sent, with a clock of its
// own for each step.
void SendTenMegabytesAndFileTheCopy(benchmark::State& state) {
    // Declared first, so that it outlives the certificate authority and the SMTP server that are
    // built on its path.
    test::TempDir dir;
    std::unique_ptr<test::DovecotServer> dovecot;
    std::unique_ptr<test::SmtpServer> smtp;
    test::TestCa ca(dir.path(), "Bench SMTP CA", "bench-smtp");
    std::filesystem::create_directory(dir.path() / "smtp");
    // Both servers present certificates of their own test authorities, so both authorities are
    // registered as trusted before the first connection.
    try {
        dovecot = std::make_unique<test::DovecotServer>(
            std::vector<test::DovecotServer::User>{{kLogin, kPassword}});
        (void)net::add_test_trust_anchor(dovecot->ca_pem());
        (void)net::add_test_trust_anchor(ca.ca_pem());
        smtp =
            std::make_unique<test::SmtpServer>(ca.issue_server("smtp", {"127.0.0.1"}),
                                               dir.path() / "smtp", "starttls", kLogin, kPassword);
    } catch (const std::exception& e) {
        // A machine without the needed servers gets a skipped benchmark with the reason, not an
        // aborted run.
        return state.SkipWithError(e.what());
    }
    // 587 is the standard submission port; the port the test server really listens on is passed as
    // connect_port when sending.
    point_at(dovecot->port(), 587);
    // The coroutine below refers to locals of this function. That holds because block_on returns
    // only when it has finished, and the lambda itself lives until the end of that statement.
    shell::Runtime runtime;
    (void)runtime.block_on([&]() -> boost::asio::awaitable<Status> {
        // Made before the call: g++ 12 destroys a temporary that lives across co_await twice.
        mail::ImapAuth auth(mail::ImapAuth::Password{kPassword});
        auto s = co_await mail::imap_connect("127.0.0.1", dovecot->port(), kLogin, std::move(auth));
        if (s) (void)co_await s->client().run(mail::imap::Command("CREATE").string("Sent"));
        co_return Status{};
    }());

    mail::Outgoing letter;
    letter.to = "Пётр <petr@example.org>";
    letter.subject = "Большое вложение";
    letter.body = "Во вложении архив.";
    std::string bytes(kAttachmentBytes, '\0');
    // Spreads the index over the bytes so that the content is not one repeated value: the first
    // three bytes are 0, 187 and 119.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    letter.attachments.push_back(
        {"архив.bin", "application/octet-stream", text::base64_encode(bytes)});

    // Overwritten by each iteration, so the counters show the last one, while the benchmark's own
    // time covers sending and filing together.
    double send_s = 0, copy_s = 0;
    std::size_t message_bytes = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto sent = runtime.block_on(mail::send_outgoing(mail::MailProvider::Custom, kLogin, "Бенч",
                                                         mail::ImapAuth::Password{kPassword},
                                                         letter, {.connect_port = smtp->port()}));
        if (!sent) return state.SkipWithError(sent.error().text().c_str());
        send_s = seconds_since(start);
        message_bytes = sent->bytes.size();
        // A fresh start keeps the sending out of the filing's figure.
        const auto filing = Clock::now();
        // Without the pause that lets a server file its own copy first.
        auto filed = runtime.block_on(mail::append_to_sent(
            kLogin, mail::MailProvider::Custom, mail::ImapAuth::Password{kPassword}, sent->bytes,
            sent->message_id, std::nullopt, {mail::kRealSecond, std::chrono::milliseconds(0)}));
        if (!filed) return state.SkipWithError(filed.error().text().c_str());
        copy_s = seconds_since(filing);
    }
    state.counters["send_s"] = send_s;
    state.counters["sent_copy_s"] = copy_s;
    state.counters["message_MB"] = static_cast<double>(message_bytes) / (1024.0 * 1024.0);
}
BENCHMARK(SendTenMegabytesAndFileTheCopy)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The letters are put on the server once. The iteration synchronises them into the store and marks
// them for the trash with the timer paused, times the moves alone, then checks in the store that
// no mark is left.
void MoveFiveThousandLettersToTheTrash(benchmark::State& state) {
    test::TempDir dir;
    std::unique_ptr<test::DovecotServer> dovecot;
    try {
        dovecot = std::make_unique<test::DovecotServer>(
            std::vector<test::DovecotServer::User>{{kLogin, kPassword}});
        (void)test::fill_inbox(*dovecot, kLogin, kPassword, kLetters);
    } catch (const std::exception& e) {
        return state.SkipWithError(e.what());
    }
    // No letter is sent here, so there is no SMTP port to give.
    point_at(dovecot->port(), 0);
    auto opened =
        store::Store::open_file((dir.path() / "vrk.sqlite").string(), mail::store_open_hooks());
    if (!opened) return state.SkipWithError(opened.error().text().c_str());
    auto app_state =
        std::make_shared<shell::AppState>(std::make_shared<store::Store>(std::move(*opened)));
    const std::string account = std::string("custom:") + kLogin;
    if (!mail::insert_account(app_state->store(), account, mail::MailProvider::Custom, kLogin,
                              "bench"))
        return state.SkipWithError("no account");
    auto services = std::make_shared<accounts::AccountSyncServices>();
    // Answers the test password for whatever account is asked about, so signing in needs no stored
    // credentials.
    services->fresh_credentials =
        [](const mail::AccountSummary&) -> boost::asio::awaitable<Result<mail::ImapAuth>> {
        co_return mail::ImapAuth(mail::ImapAuth::Password{kPassword});
    };
    // The states, the window and the runtime are declared before the handle that is built from
    // them, so they outlive it; the runtime in turn is destroyed before the states and the window.
    shell::ManagedStates managed;
    managed.manage(app_state);
    managed.manage(services);
    QuietShell window;
    shell::Runtime runtime;
    shell::AppHandle app{runtime, managed, window};
    (void)runtime.block_on([&]() -> boost::asio::awaitable<Status> {
        // Made before the call: g++ 12 destroys a temporary that lives across co_await twice.
        mail::ImapAuth auth(mail::ImapAuth::Password{kPassword});
        auto s = co_await mail::imap_connect("127.0.0.1", dovecot->port(), kLogin, std::move(auth));
        // IMAP refuses to move letters into a folder that does not exist, so it is created before
        // the first pass.
        if (s) (void)co_await s->client().run(mail::imap::Command("CREATE").string("Trash"));
        co_return Status{};
    }());

    double pass_s = 0;
    std::size_t moved = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto synced = runtime.block_on(accounts::sync_account_now(app, *app_state, account));
        if (!synced) return state.SkipWithError(synced.error().text().c_str());
        // The connection is a temporary, so its lock is released at the end of this statement,
        // before set_pending_flags is given the same store.
        auto marked = app_state->store().lock()->query_rows(
            "SELECT m.id FROM messages m JOIN mailboxes b ON b.id = m.mailbox_id WHERE b.role = "
            "'inbox'",
            {}, [](const store::Row& r) { return r.integer(0); });
        // With fewer letters the pass would look faster than it is, so anything but the full count
        // ends the benchmark.
        if (!marked || marked->size() != kLetters)
            return state.SkipWithError("the inbox was not stored whole");
        // The mark is what asks for the move: execute_moves is given no list of letters.
        if (!mail::set_pending_flags(app_state->store(), *marked, std::string_view("trash")))
            return state.SkipWithError("no marks");
        state.ResumeTiming();
        const auto start = Clock::now();
        runtime.block_on(letters::execute_moves(app, std::nullopt));
        pass_s = seconds_since(start);
        state.PauseTiming();
        // The pass hands back no result that is checked, so its success is read from the store: a
        // letter still marked means its move was not recorded.
        auto left = app_state->store().lock()->query_row(
            "SELECT COUNT(*) FROM messages WHERE pending IS NOT NULL", {},
            [](const store::Row& r) { return r.integer(0); });
        if (!left || *left != 0) return state.SkipWithError("letters stayed marked");
        moved = marked->size();
        // The timer must be running again when the loop ends, since the library stops it there
        // itself.
        state.ResumeTiming();
    }
    state.counters["pass_s"] = pass_s;
    state.counters["letters"] = static_cast<double>(moved);
}
// One iteration only: the pass empties the inbox, so a second would find no letters and fail the
// count check. Wall time is used because the work includes waiting for the server.
BENCHMARK(MoveFiveThousandLettersToTheTrash)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

// Initialize comes first because it takes the library's own flags, such as --benchmark_filter, out
// of the arguments, and the run then obeys them.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
