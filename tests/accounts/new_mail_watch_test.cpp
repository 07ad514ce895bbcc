// The new-mail watch: IDLE rounds on a real Dovecot (news ends a round, a quiet
// one is renewed on the same connection), the watcher seeing letters that a
// second session appends and coming back after its connection is cut, a
// letter starting exactly one synchronisation, a server without IDLE polled,
// its back-off when every attempt fails, the mailboxes it does not watch, and
// one watcher per mailbox. Waits and the clock are the test's; nothing sleeps.
#include <gtest/gtest.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/accounts/account_sync_services.hpp"
#include "app/accounts/idle_watchers.hpp"
#include "app/accounts/new_mail_watch.hpp"
#include "core/log/module_log.hpp"
#include "core/mail/accounts/accounts.hpp"
#include "core/mail/accounts/accounts_list.hpp"
#include "core/mail/imap/command.hpp"
#include "core/mail/imap/folder_commands.hpp"
#include "core/mail/imap/idle.hpp"
#include "core/mail/providers/provider_servers.hpp"
#include "core/mail/letters/store_open_hooks.hpp"
#include "core/net/trust_roots.hpp"
#include "tests/accounts/account_sync_fixture.hpp"
#include "tests/imap/fake_imap_server.hpp"
#include "tests/imap/run_async.hpp"
#include "tests/support/dovecot.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_ca.hpp"

namespace vrk::accounts {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

constexpr const char* kPassword = "secret";

// The Dovecot of these tests, started on first use. It looks for news of an
// idling mailbox every second, so an appended letter is reported promptly
// even where the file system sends no notices.
test::DovecotServer& watch_server() {
    static test::DovecotServer server(
        {{"nadia@example.org", kPassword}, {"rita@example.org", kPassword}, {"oksana@example.org", kPassword}},
        "mailbox_idle_check_interval = 1 secs\n");
    static const bool trusted = net::add_test_trust_anchor(server.ca_pem()).ok();
    EXPECT_TRUE(trusted);
    return server;
}

mail::ImapSession sign_in(asio::io_context& io, const std::string& login) {
    auto session = test::run_async(io, mail::imap_open_session("127.0.0.1", watch_server().port(), login,
                                                               mail::ImapAuth::Password{kPassword}));
    if (!session) throw std::runtime_error(login + ": " + session.error().text());
    return std::move(*session);
}

// Delivers a letter to the login's inbox from a session of its own.
void deliver_letter(const std::string& login, const std::string& subject) {
    asio::io_context io;
    auto session = sign_in(io, login);
    mail::imap::Command append("APPEND");
    append.string("INBOX").literal("From: robot@example.org\r\nSubject: " + subject + "\r\n\r\nНовое письмо.\r\n");
    auto reply = test::run_async(io, session.client().run(append));
    if (!reply) throw std::runtime_error("APPEND: " + reply.failure().text());
}

// What an IDLE round of the scripted peer does after the continuation: the
// lines it sends, and whether it answers DONE at all.
struct IdlePlan {
    std::vector<std::string> lines;
    bool completes = true;
};

// A scripted IMAP peer over TLS for what Dovecot does not do on demand: a
// keep-alive status line in the middle of an IDLE, and a server that never
// completes one. Every other command is answered OK; one connection.
class IdlingPeer {
public:
    IdlingPeer(asio::io_context& io, std::vector<IdlePlan> plans)
        : acceptor_(io, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0)),
          tls_(asio::ssl::context::tls_server) {
        static const test::TempDir folder;
        static const test::TestCa ca(folder.path(), "Idle Peer CA", "idle-peer");
        static const test::ServerCertificate certificate = ca.issue_server("idle-peer");
        static const bool trusted = net::add_test_trust_anchor(ca.ca_pem()).ok();
        EXPECT_TRUE(trusted);
        tls_.use_certificate_chain(asio::buffer(certificate.cert_pem));
        tls_.use_private_key(asio::buffer(certificate.key_pem), asio::ssl::context::pem);
        asio::co_spawn(io, serve(std::move(plans)), asio::detached);
    }
    std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
    // The lines the client sent after each IDLE's continuation.
    const std::vector<std::string>& after_idle() const { return after_idle_; }

private:
    asio::awaitable<void> serve(std::vector<IdlePlan> plans) {
        constexpr auto tupled = asio::as_tuple(asio::use_awaitable);
        auto [accepted, socket] = co_await acceptor_.async_accept(tupled);
        if (accepted) co_return;
        asio::ssl::stream<asio::ip::tcp::socket> stream(std::move(socket), tls_);
        if (auto [failed] = co_await stream.async_handshake(asio::ssl::stream_base::server, tupled); failed) co_return;
        std::string buffer;
        auto send = [&](std::string line) -> asio::awaitable<bool> {
            line += "\r\n";
            auto [error, size] = co_await asio::async_write(stream, asio::buffer(line), tupled);
            co_return !error;
        };
        auto read = [&]() -> asio::awaitable<std::optional<std::string>> {
            auto [error, size] = co_await asio::async_read_until(stream, asio::dynamic_buffer(buffer), "\r\n", tupled);
            if (error) co_return std::nullopt;
            std::string line = buffer.substr(0, size - 2);
            buffer.erase(0, size);
            co_return line;
        };
        if (!co_await send("* OK [CAPABILITY IMAP4rev1 IDLE] ready")) co_return;
        std::size_t round = 0;
        while (auto line = co_await read()) {
            const std::string tag = line->substr(0, line->find(' '));
            if (!line->ends_with(" IDLE")) {
                if (!co_await send(tag + " OK done")) co_return;
                continue;
            }
            const IdlePlan plan = round < plans.size() ? plans[round] : IdlePlan{};
            ++round;
            if (!co_await send("+ idling")) co_return;
            for (const auto& news : plan.lines)
                if (!co_await send(news)) co_return;
            auto done = co_await read();
            if (!done) co_return;
            after_idle_.push_back(*done);
            if (plan.completes && !co_await send(tag + " OK IDLE terminated")) co_return;
        }
    }

    asio::ip::tcp::acceptor acceptor_;
    asio::ssl::context tls_;
    std::vector<std::string> after_idle_;
};

// A TCP relay in front of Dovecot that can cut every connection it carries
// and then refuse new ones, as a network that goes away does. The TLS passes
// through untouched.
class Relay {
public:
    explicit Relay(std::uint16_t target) : target_(target) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("relay: no port");
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { accept_loop(); });
    }
    ~Relay() {
        refuse();
        cut_all();
        acceptor_.join();
        for (auto& t : pumps_) t.join();
    }
    std::uint16_t port() const { return port_; }

    void cut_all() {
        std::lock_guard lock(mu_);
        for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
    }
    // Later connections are refused.
    void refuse() {
        std::lock_guard lock(mu_);
        if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
    }

private:
    void accept_loop() {
        for (;;) {
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) break;
            const int server = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(target_);
            if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                ::close(client);
                ::close(server);
                continue;
            }
            std::lock_guard lock(mu_);
            open_.push_back(client);
            open_.push_back(server);
            pumps_.emplace_back([client, server] { pump(client, server); });
        }
        std::lock_guard lock(mu_);
        ::close(listener_);
        listener_ = -1;
    }
    static void pump(int a, int b) {
        char buffer[16384];
        pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
        for (bool open = true; open;) {
            if (::poll(fds, 2, -1) < 0) break;
            for (int i = 0; i < 2 && open; ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                open = n > 0 && ::send(fds[1 - i].fd, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL) == n;
            }
        }
        ::shutdown(a, SHUT_RDWR);
        ::shutdown(b, SHUT_RDWR);
    }

    std::uint16_t target_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::mutex mu_;
    std::vector<int> open_;  // closed with the process; a test makes only a few
    std::vector<std::thread> pumps_;
    std::thread acceptor_;
};

// What the watcher's hooks saw, and the clock and waits the test controls.
// The hooks run on the watcher's thread; the test reads and waits here.
class Probe {
public:
    IdleWatchHooks hooks(store::Store& store) {
        IdleWatchHooks h;
        h.find_account = [&store](const std::string& id) -> asio::awaitable<std::optional<mail::AccountSummary>> {
            auto found = mail::find_account(store, id);
            if (!found) co_return std::nullopt;
            co_return std::move(*found);
        };
        h.fresh_credentials = [this](const mail::AccountSummary&) -> asio::awaitable<Result<mail::ImapAuth>> {
            note([&] { ++seen_.sign_ins; });
            if (sign_in_failure) co_return *sign_in_failure;
            co_return mail::ImapAuth(mail::ImapAuth::Password{kPassword});
        };
        h.on_change = [this] { note([&] { ++seen_.changes; }); };
        h.pause = [this](std::uint64_t seconds) -> asio::awaitable<void> {
            std::size_t count = 0;
            note([&] {
                seen_.pauses.push_back(seconds);
                count = seen_.pauses.size();
            });
            if (after_pause) after_pause(count);
            if (count >= hold_from_pause) {
                // Held until the watcher is stopped.
                asio::steady_timer held(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
                co_await held.async_wait(asio::as_tuple(asio::use_awaitable));
            }
        };
        h.now = [this] {
            std::lock_guard lock(mu_);
            return now_;
        };
        return h;
    }

    void advance(std::chrono::seconds by) {
        std::lock_guard lock(mu_);
        now_ += by;
    }
    template <class F>
    auto read(F look) const {
        std::lock_guard lock(mu_);
        return look();
    }
    int changes() const { return read([&] { return seen_.changes; }); }
    int sign_ins() const { return read([&] { return seen_.sign_ins; }); }
    std::vector<std::uint64_t> pauses() const { return read([&] { return seen_.pauses; }); }

    struct Seen {
        int changes = 0;
        int sign_ins = 0;
        std::vector<std::uint64_t> pauses;
    };
    // Waits until the hooks have seen what the test waits for, at most `limit`.
    bool wait_for(std::function<bool(const Seen&)> done, std::chrono::seconds limit = 30s) {
        std::unique_lock lock(mu_);
        return cv_.wait_for(lock, limit, [&] { return done(seen_); });
    }

    std::optional<CoreError> sign_in_failure;
    std::size_t hold_from_pause = static_cast<std::size_t>(-1);
    std::function<void(std::size_t count)> after_pause;

private:
    template <class F>
    void note(F change) {
        std::lock_guard lock(mu_);
        change();
        cv_.notify_all();
    }

    mutable std::mutex mu_;
    std::condition_variable cv_;
    Seen seen_;
    std::chrono::steady_clock::time_point now_{};
};

// Lets a module's debug lines through while it lives.
class DebugLines {
public:
    explicit DebugLines(const std::string& module) : logger_(log::module_logger(module)), level_(logger_->level()) {
        logger_->set_level(spdlog::level::debug);
    }
    ~DebugLines() { logger_->set_level(level_); }

private:
    std::shared_ptr<spdlog::logger> logger_;
    spdlog::level::level_enum level_;
};

// Runs a watcher on the test's thread until it ends by itself.
void run_watch(asio::io_context& io, const std::string& id, IdleWatchHooks hooks) {
    bool ended = false;
    asio::co_spawn(io, idle_watch(id, std::move(hooks)), [&](std::exception_ptr) { ended = true; });
    test::run_until(io, [&] { return ended; });
    ASSERT_TRUE(ended);
}

class NewMailWatch : public ::testing::Test {
protected:
    NewMailWatch() {
        auto opened = store::Store::open_file((temp.path() / "vrk.sqlite").string(), mail::store_open_hooks());
        if (!opened) throw std::runtime_error(opened.error().text());
        state = std::make_shared<shell::AppState>(std::make_shared<store::Store>(std::move(*opened)));
    }

    void add_account(const std::string& id, mail::MailProvider provider, const std::string& email) {
        auto added = mail::insert_account(state->store(), id, provider, email, email, 1);
        ASSERT_TRUE(added) << added.error().text();
    }
    static void serve_through(const std::string& email, std::uint16_t port) {
        mail::Servers servers;
        servers.imap_host = "127.0.0.1";
        servers.imap_port = port;
        servers.smtp_host = "127.0.0.1";
        mail::set_custom_servers(email, servers);
    }

    // A letter that the watcher reports. A letter that lands before the
    // watcher has selected the inbox is no news to it, so one more is sent
    // when none was reported soon; Dovecot looks for news every second.
    bool letter_reported(const std::string& login, Probe& probe) {
        const int before = probe.changes();
        for (int attempt = 0; attempt < 10; ++attempt) {
            deliver_letter(login, "Письмо " + std::to_string(attempt));
            if (probe.wait_for([&](const Probe::Seen& seen) { return seen.changes > before; }, 2s)) return true;
        }
        return false;
    }

    test::TempDir temp;
    std::shared_ptr<shell::AppState> state;
};

TEST_F(NewMailWatch, AnIdleRoundEndsOnNewsOrIsRenewedOnTheSameConnection) {
    asio::io_context io;
    auto session = sign_in(io, "rita@example.org");
    ASSERT_TRUE(test::run_async(io, mail::select_folder(session, "INBOX")));
    const mail::ImapPace quick_renewal{mail::kRealSecond, 1us};

    auto quiet = test::run_async(io, mail::idle_round(session, kIdleRenewSeconds, quick_renewal));
    ASSERT_TRUE(quiet) << quiet.error().text();
    EXPECT_EQ(*quiet, mail::IdleEnd::Renewed);

    // A letter that arrived since the last look is news as soon as IDLE begins.
    deliver_letter("rita@example.org", "Счёт");
    auto news = test::run_async(io, mail::idle_round(session, kIdleRenewSeconds));
    ASSERT_TRUE(news) << news.error().text();
    EXPECT_EQ(*news, mail::IdleEnd::Changed);

    // The session goes on without a new SELECT; the letter is old news now.
    auto again = test::run_async(io, mail::idle_round(session, kIdleRenewSeconds, quick_renewal));
    ASSERT_TRUE(again) << again.error().text();
    EXPECT_EQ(*again, mail::IdleEnd::Renewed);
    EXPECT_TRUE(session.client().is_open());
}

TEST_F(NewMailWatch, KeepAliveLinesAreNoNewsAndAnUnansweredDoneTimesOut) {
    asio::io_context io;
    IdlingPeer peer(io, {{{"* OK Still here"}}, {{"* OK Still here", "* 4 EXISTS"}}, {{}, /*completes=*/false}});
    auto session = test::run_async(io, mail::imap_open_session("127.0.0.1", peer.port(), "ivan@example.org",
                                                               mail::ImapAuth::Password{kPassword}));
    ASSERT_TRUE(session) << session.error().text();
    // The renewal comes after a few milliseconds; the DONE deadline after 60 of them.
    const mail::ImapPace quick{1ms, 10us};

    // Only the renewal ends a round that brought nothing but a keep-alive line.
    auto kept_alive = test::run_async(io, mail::idle_round(*session, kIdleRenewSeconds, quick));
    ASSERT_TRUE(kept_alive) << kept_alive.error().text();
    EXPECT_EQ(*kept_alive, mail::IdleEnd::Renewed);

    auto news = test::run_async(io, mail::idle_round(*session, kIdleRenewSeconds, quick));
    ASSERT_TRUE(news) << news.error().text();
    EXPECT_EQ(*news, mail::IdleEnd::Changed);

    auto unanswered = test::run_async(io, mail::idle_round(*session, kIdleRenewSeconds, quick));
    ASSERT_FALSE(unanswered);
    EXPECT_EQ(unanswered.error().text(), "IMAP: сервер не отвечает (IDLE) — timeout 60 с");
    EXPECT_FALSE(session->client().is_open());
    EXPECT_EQ(peer.after_idle(), (std::vector<std::string>{"DONE", "DONE", "DONE"}));
    io.restart();
    io.run();  // the peer sees the connection closed and ends
}

TEST_F(NewMailWatch, ReportsLettersAndComesBackAfterTheConnectionIsCut) {
    const std::string login = "nadia@example.org";
    const std::string id = "custom:" + login;
    Relay relay(watch_server().port());
    serve_through(login, relay.port());
    add_account(id, mail::MailProvider::Custom, login);
    test::LogCapture log("idle");
    DebugLines debug_lines("idle");

    Probe probe;
    probe.hold_from_pause = 4;
    asio::io_context io;
    auto work = asio::make_work_guard(io);
    std::thread loop([&] { io.run(); });
    start_idle_watch(*state, io.get_executor(), id, probe.hooks(state->store()));

    // Two letters, two reports, one connection.
    ASSERT_TRUE(letter_reported(login, probe));
    ASSERT_TRUE(letter_reported(login, probe));
    EXPECT_EQ(probe.sign_ins(), 1);
    EXPECT_TRUE(log.lines().empty());

    // After more than a minute of idling the cut is routine: 2 s, then a new connection.
    probe.advance(61s);
    relay.cut_all();
    ASSERT_TRUE(probe.wait_for([](const Probe::Seen& seen) { return seen.sign_ins == 2; }));
    EXPECT_EQ(probe.pauses(), std::vector<std::uint64_t>{2});
    ASSERT_TRUE(letter_reported(login, probe));

    // A quick failure after that waits 20 s; a refused attempt 40 s, then 80 s.
    relay.refuse();
    relay.cut_all();
    ASSERT_TRUE(probe.wait_for([](const Probe::Seen& seen) { return seen.pauses.size() == 4; }));
    EXPECT_EQ(probe.pauses(), (std::vector<std::uint64_t>{2, 20, 40, 80}));
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 4u);
    const std::string head = "IDLE " + id + ": ";
    EXPECT_TRUE(lines[0].starts_with("debug " + head) && lines[0].ends_with("; переподключение")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("info " + head) && lines[1].ends_with("; переподключение через 20 с"))
        << lines[1];
    EXPECT_TRUE(lines[3].ends_with("; переподключение через 80 с")) << lines[3];

    // Stopped while it waits: the task ends, silently, and leaves the table.
    auto handle = idle_watcher_of(*state, id);
    ASSERT_NE(handle, nullptr);
    handle->stop();
    work.reset();
    loop.join();
    EXPECT_TRUE(handle->finished());
    EXPECT_EQ(idle_watcher_of(*state, id), nullptr);
    EXPECT_EQ(log.lines().size(), 4u);
}

TEST_F(NewMailWatch, AServerWithoutIdleIsAskedForNewsEveryFiveMinutes) {
    using test::ScriptStep;
    static const test::TempDir folder;
    static const test::TestCa ca(folder.path(), "No Idle CA", "no-idle");
    static const test::ServerCertificate certificate = ca.issue_server("no-idle");
    ASSERT_TRUE(net::add_test_trust_anchor(ca.ca_pem()));
    asio::io_context io;
    test::FakeImapServer server(
        io, certificate,
        {ScriptStep::send("* OK [CAPABILITY IMAP4rev1 LITERAL+] ready"),
         ScriptStep::expect("a1 LOGIN \"olga@example.org\" \"secret\""), ScriptStep::send("a1 OK signed in"),
         ScriptStep::expect("a2 SELECT \"INBOX\""), ScriptStep::send("* 1 EXISTS"), ScriptStep::send("a2 OK selected"),
         // Asked again after the sign-in, and still without IDLE.
         ScriptStep::expect("a3 CAPABILITY"), ScriptStep::send("* CAPABILITY IMAP4rev1 LITERAL+"),
         ScriptStep::send("a3 OK done"),
         ScriptStep::expect("a4 NOOP"), ScriptStep::send("* OK Still here"), ScriptStep::send("a4 OK nothing new"),
         ScriptStep::expect("a5 NOOP"), ScriptStep::send("* 2 EXISTS"), ScriptStep::send("a5 OK"),
         ScriptStep::expect("a6 NOOP"), ScriptStep::close()});
    const std::string id = "custom:olga@example.org";
    add_account(id, mail::MailProvider::Custom, "olga@example.org");
    serve_through("olga@example.org", server.port());

    Probe probe;
    probe.hold_from_pause = 4;
    start_idle_watch(*state, io.get_executor(), id, probe.hooks(state->store()));
    test::run_until(io, [&] { return probe.pauses().size() == 4; });

    // Three looks five minutes apart, one with news; the closed connection is
    // an ordinary failure with its back-off.
    EXPECT_EQ(server.mismatch(), "");
    EXPECT_EQ(probe.pauses(), (std::vector<std::uint64_t>{kPollSeconds, kPollSeconds, kPollSeconds, 10}));
    EXPECT_EQ(probe.changes(), 1);
    EXPECT_EQ(probe.sign_ins(), 1);
    auto handle = idle_watcher_of(*state, id);
    ASSERT_NE(handle, nullptr);
    handle->stop();
    test::run_until(io, [&] { return handle->finished(); });
}

TEST_F(NewMailWatch, EveryFailureIsLoggedAndWaitedOutWithAGrowingDelay) {
    // A custom mailbox whose servers are not known: each attempt fails at once.
    const std::string id = "custom:lost@example.org";
    add_account(id, mail::MailProvider::Custom, "lost@example.org");
    test::LogCapture log("idle");
    Probe probe;
    probe.after_pause = [&](std::size_t count) {
        if (count == 7) {
            ASSERT_TRUE(mail::delete_account(state->store(), id));
        }
    };
    asio::io_context io;
    run_watch(io, id, probe.hooks(state->store()));

    // Removed while it waited: the next attempt ends the watcher without a word.
    EXPECT_EQ(probe.pauses(), (std::vector<std::uint64_t>{10, 20, 40, 80, 160, 300, 300}));
    EXPECT_EQ(probe.sign_ins(), 7);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "info IDLE custom:lost@example.org: IMAP: не заданы серверы ящика — подключите его заново: "
                        "Настройки → Ящики; переподключение через 10 с");
    EXPECT_TRUE(lines[6].ends_with("; переподключение через 300 с")) << lines[6];

    // A refused sign-in is one more failure of the same kind.
    probe.sign_in_failure = CoreError::auth("вход отозван");
    probe.hold_from_pause = 1;
    add_account(id, mail::MailProvider::Custom, "lost@example.org");
    asio::co_spawn(io, idle_watch(id, probe.hooks(state->store())), asio::detached);
    test::run_until(io, [&] { return probe.pauses().size() == 8; });
    EXPECT_EQ(log.lines().back(), "info IDLE custom:lost@example.org: авторизация: вход отозван; переподключение через 10 с");
}

TEST_F(NewMailWatch, DemoAndMissingMailboxesAreNotWatched) {
    add_account("demo:demo@example.org", mail::MailProvider::Demo, "demo@example.org");
    test::LogCapture log("idle");
    for (const std::string id : {"demo:demo@example.org", "gmail:nobody@example.org"}) {
        SCOPED_TRACE(id);
        Probe probe;
        asio::io_context io;
        run_watch(io, id, probe.hooks(state->store()));
        EXPECT_EQ(probe.sign_ins(), 0);
        EXPECT_TRUE(probe.pauses().empty());
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(NewMailWatch, OneWatcherPerMailboxAndANewOneAfterItEnded) {
    const std::string id = "custom:lost@example.org";
    add_account(id, mail::MailProvider::Custom, "lost@example.org");
    Probe probe;
    probe.sign_in_failure = CoreError::auth("вход отозван");
    probe.hold_from_pause = 1;
    asio::io_context io;

    start_idle_watch(*state, io.get_executor(), id, probe.hooks(state->store()));
    auto first = idle_watcher_of(*state, id);
    start_idle_watch(*state, io.get_executor(), id, probe.hooks(state->store()));
    EXPECT_EQ(idle_watcher_of(*state, id), first);
    test::run_until(io, [&] { return probe.pauses().size() == 1; });
    EXPECT_EQ(probe.sign_ins(), 1);

    first->stop();
    test::run_until(io, [&] { return first->finished(); });
    EXPECT_EQ(idle_watcher_of(*state, id), nullptr);

    start_idle_watch(*state, io.get_executor(), id, probe.hooks(state->store()));
    auto second = idle_watcher_of(*state, id);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    test::run_until(io, [&] { return probe.sign_ins() == 2; });
    second->stop();
    test::run_until(io, [&] { return second->finished(); });
}

// The watcher as the application starts it, with the synchronisation it
// calls scripted.
class WatchStartsSync : public test::AccountSyncTest {
protected:
    WatchStartsSync() {
        services->run = runs.run();
        services->fresh_credentials = [](const mail::AccountSummary&) -> asio::awaitable<Result<mail::ImapAuth>> {
            co_return mail::ImapAuth(mail::ImapAuth::Password{kPassword});
        };
    }
    ~WatchStartsSync() override {
        if (auto handle = idle_watcher_of(*state, id)) {
            handle->stop();
            while (!handle->finished()) std::this_thread::yield();
        }
    }

    // Delivers letters until a run starts: a letter that lands before the
    // watcher has selected the inbox is no news to it.
    bool letter_starts_a_run() {
        for (int attempt = 0; attempt < 10; ++attempt) {
            deliver_letter(login, "Письмо " + std::to_string(attempt));
            if (runs.gate.wait_until_held(1, 2s)) return true;
        }
        return false;
    }

    const std::string login = "oksana@example.org";
    const std::string id = "custom:oksana@example.org";
    test::ScriptedRuns runs;
};

TEST_F(WatchStartsSync, ALetterAppendedElsewhereStartsExactlyOneSync) {
    mail::Servers servers;
    servers.imap_host = "127.0.0.1";
    servers.imap_port = watch_server().port();
    servers.smtp_host = "127.0.0.1";
    mail::set_custom_servers(login, servers);
    add_account(id, login);
    runs.hold_next();
    start_idle_watch(app, id);

    ASSERT_TRUE(letter_starts_a_run());
    EXPECT_EQ(runs.count(), 1);
    // More news while the run goes only asks for a follow-up.
    deliver_letter(login, "Ещё письмо");
    for (int spin = 0; spin < 50'000'000 && !state->sync_again().contains(id); ++spin) std::this_thread::yield();
    EXPECT_TRUE(state->sync_again().contains(id));
    EXPECT_EQ(runs.count(), 1);

    runs.gate.release_first();
    shell.wait_for("accounts-updated", 1);
    EXPECT_EQ(runs.count(), 2) << "the run and its one follow-up";
    EXPECT_EQ(runs.ids(), std::vector<std::string>(2, id));
    EXPECT_NE(idle_watcher_of(*state, id), nullptr) << "the watcher goes on idling";
}

}  // namespace
}  // namespace vrk::accounts
