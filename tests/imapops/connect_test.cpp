// Opening sessions under the limit against the real Dovecot (eight at once,
// the ninth waits; XOAUTH2 with a good and a bad token; a login with "/"), and
// against the scripted fake for what Dovecot cannot do: never greet, refuse
// for too many connections, hit Gmail's download limit. Where a folder key leads.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <optional>
#include <vector>

#include "core/mail/imap/connect.hpp"
#include "core/mail/providers/provider_servers.hpp"
#include "tests/imap/fake_imap_server.hpp"
#include "tests/imap/run_async.hpp"
#include "tests/imapops/fake_peer.hpp"
#include "tests/imapops/mail_server.hpp"
#include "tests/support/log_capture.hpp"

namespace vrk::mail {
namespace {

namespace asio = boost::asio;
using test::FakeImapServer;
using test::ScriptStep;

// Waits (90 s for a place, the pauses between attempts) last milliseconds
// here; real work keeps real deadlines, except where a test wants one to pass.
constexpr ImapPace kQuickWaits{kRealSecond, std::chrono::milliseconds(1)};
// With both scales at a millisecond even real work runs out of time: the 40 s allowed for
// connecting pass in about 40 ms.
constexpr ImapPace kQuick{std::chrono::milliseconds(1), std::chrono::milliseconds(1)};

// Gives a plain word for an open session, so a test that expects a refusal fails with a readable
// difference instead of asking a successful result for its error.
std::string text_of(const Result<ImapSession>& session) { return session ? "успех" : session.error().text(); }

// Fills the limit for one login, shows that one more session is turned away when its wait runs
// out, then shows that a place freed during the wait goes to the waiting one.
TEST(ConnectDovecot, EightSessionsOpenAndTheNinthWaitsForAPlace) {
    auto& server = test::MailServer::get();
    asio::io_context io;
    const std::string login = "boris@example.org";
    // Each session carries its permit with it, so this vector is what keeps the eight places
    // taken; removing an element gives its place back.
    std::vector<ImapSession> open;
    for (int i = 0; i < 8; ++i) {
        auto session = test::run_async(io, imap_connect("127.0.0.1", server.port(), login,
                                                        ImapAuth::Password{test::kMailPassword}, kQuickWaits));
        ASSERT_TRUE(session) << text_of(session) << "\n" << server.dovecot().log();
        EXPECT_TRUE(session->holds_permit());
        open.push_back(std::move(*session));
    }
    // The registry hands out one semaphore per host and login, so this is the very counter that
    // imap_connect draws on.
    auto limit = connection_semaphore("127.0.0.1", login);
    EXPECT_EQ(limit->available(), 0u);

    // The login differs in case but leads to the same limit, because the registry lowers it. The
    // message names the nominal 90 s, while the wait itself lasts about 90 ms.
    auto ninth = test::run_async(io, imap_connect("127.0.0.1", server.port(), "BORIS@example.org",
                                                  ImapAuth::Password{test::kMailPassword}, kQuickWaits));
    ASSERT_FALSE(ninth);
    EXPECT_EQ(ninth.error().text(), "IMAP: все 8 подключений к ящику заняты загрузкой — ждал 90 с, timeout");

    // One session dropped within the wait lets the waiting one in.
    std::optional<Result<ImapSession>> late;
    // Spawned rather than run to its end, because the test has to drop a session while this one is
    // still waiting. The locals it refers to outlive it, as the context is driven from this same
    // frame.
    asio::co_spawn(io, [&]() -> asio::awaitable<void> {
        // A named credential: GCC 12 moves braced temporaries of a co_await expression bytewise.
        ImapAuth auth(ImapAuth::Password{test::kMailPassword});
        late.emplace(co_await imap_connect("127.0.0.1", server.port(), login, std::move(auth)));
    }, asio::detached);
    // The ninth has to be in the queue before a place is freed; freed earlier, the place would be
    // taken without any wait and the hand-over would go untested.
    test::run_until(io, [&] { return limit->waiting() == 1; });
    // run_until also returns when the context has nothing left to run, so the condition is checked
    // again here and after the later waits.
    ASSERT_EQ(limit->waiting(), 1u);
    // Destroying the eighth session returns its permit, which passes to the queued connect.
    open.pop_back();
    test::run_until(io, [&] { return late.has_value(); });
    // Two failures are told apart: an empty optional means the coroutine never finished, a filled
    // one without a session carries the connect error.
    ASSERT_TRUE(late && *late) << (late ? text_of(*late) : "no answer");
    late.reset();
    open.clear();
    // Seven sessions from the vector and the late one have ended, so 7 + 1 places are back and no
    // permit has leaked.
    EXPECT_EQ(limit->available(), 8u);
}

// Both sign-ins go through the same login and differ in the token alone, so the different outcomes
// come from the token check.
TEST(ConnectDovecot, TokenSignInWithAGoodAndABadToken) {
    auto& server = test::MailServer::get();
    asio::io_context io;
    auto good = test::run_async(io, imap_connect("127.0.0.1", server.port(), "anna@example.org",
                                                 ImapAuth::Bearer{test::kGoodToken}, kQuickWaits));
    EXPECT_TRUE(good) << text_of(good) << "\n" << server.dovecot().log();
    auto bad = test::run_async(io, imap_connect("127.0.0.1", server.port(), "anna@example.org",
                                                ImapAuth::Bearer{"ya29.expired"}, kQuickWaits));
    ASSERT_FALSE(bad);
    // The rest of the refusal is the server's own wording, so the test looks for the response code
    // inside it.
    EXPECT_NE(bad.error().text().find("AUTHENTICATIONFAILED"), std::string::npos) << bad.error().text();
    EXPECT_EQ(bad.error().kind(), CoreError::Kind::Imap);
    // One check for each sign-in makes two; a lower bound leaves room for further checks by the
    // server.
    EXPECT_GE(server.token_checks(), 2);
}

TEST(ConnectDovecot, AYandexSharedBoxLoginWithSlashesSignsInUnderALimitOfItsOwn) {
    auto& server = test::MailServer::get();
    asio::io_context io;
    auto route = route_folder("@shared:sales@example.org/INBOX", "anna@example.org", MailProvider::Yandex);
    ASSERT_TRUE(route) << route.error().text();
    EXPECT_EQ(route->login, "example.org/anna/sales");
    auto session = test::run_async(io, imap_connect("127.0.0.1", server.port(), route->login,
                                                    ImapAuth::Password{test::kMailPassword}, kQuickWaits));
    EXPECT_TRUE(session) << text_of(session) << "\n" << server.dovecot().log();
    // The limit is keyed on the login, so sessions of the shared box take no places from Anna's
    // own mailbox.
    EXPECT_NE(connection_semaphore("127.0.0.1", route->login), connection_semaphore("127.0.0.1", "anna@example.org"));
}

// The check is given no host or port; for a custom provider they come from the servers set for the
// address, which is why that is done first.
TEST(ConnectDovecot, PasswordCheckSignsInAndLogsOut) {
    asio::io_context io;
    test::MailServer::serve_as_custom("vera@example.org");
    auto checked = test::run_async(io, verify_mailbox_login("vera@example.org", ImapAuth::Password{test::kMailPassword},
                                                            MailProvider::Custom, kQuickWaits));
    EXPECT_TRUE(checked) << checked.error().text();
    // All eight places are free once the check has returned, so it leaves no session holding a
    // permit behind.
    EXPECT_EQ(connection_semaphore("127.0.0.1", "vera@example.org")->available(), 8u);
    auto wrong = test::run_async(io, verify_mailbox_login("vera@example.org", ImapAuth::Password{"wrong"},
                                                          MailProvider::Custom, kQuickWaits));
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().text(), "IMAP: no response: [AUTHENTICATIONFAILED] Authentication failed.");
}

// Both openings get an empty script, so no greeting is sent with or without TLS, and the same
// connecting deadline has to end either attempt.
TEST(ConnectFake, AServerThatNeverGreetsTimesOutAndFreesItsPlaceAtOnce) {
    asio::io_context io;
    for (const auto opening : {FakeImapServer::Opening::SilentTcp, FakeImapServer::Opening::Tls}) {
        FakeImapServer server(io, test::fake_certificate(), {}, opening);
        const std::string login = "silent@example.org";
        auto session = test::run_async(
            io, imap_connect("127.0.0.1", server.port(), login, ImapAuth::Password{"secret"}, kQuick));
        EXPECT_EQ(text_of(session), "IMAP: сервер не отвечает (подключение) — timeout 40 с");
        // Read before the context runs again: the permit must be back by the time the error is
        // returned, without waiting for the server to notice the closed connection.
        EXPECT_EQ(connection_semaphore("127.0.0.1", login)->available(), 8u);
        // The fake learns of the hang-up in its own handlers on this context, which need further
        // turns to run.
        test::run_until(io, [&] { return server.client_closed(); });
        EXPECT_TRUE(server.client_closed());
    }
}

// Four attempts have three pauses between them, of 20, 40 and 60 s, and none after the last, whose
// refusal is returned. At a millisecond per second they add up to about 120 ms.
TEST(ConnectFake, TooManyConnectionsIsTriedFourTimesWithGrowingPauses) {
    asio::io_context io;
    test::LogCapture log("imap");
    // Every attempt is a new connection that meets this script from the start, so the LOGIN
    // carries the tag a1 each time.
    const std::vector<ScriptStep> refusal = {
        ScriptStep::send("* OK ready"), ScriptStep::expect("a1 LOGIN \"anna@example.org\" \"secret\""),
        ScriptStep::send("a1 NO [ALERT] Too many simultaneous connections. (Failure)")};
    FakeImapServer server(io, test::fake_certificate(), refusal, FakeImapServer::Opening::Tls, 4);
    auto session = test::run_async(io, connect_limited("127.0.0.1", server.port(), "anna@example.org",
                                                       ImapAuth::Password{"secret"}, kQuickWaits));
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error().text(), "IMAP: " + std::string(kTooManyConnectionsText));
    EXPECT_EQ(server.accepted(), 4u);
    EXPECT_EQ(server.mismatch(), "");
    // The log names the nominal seconds, so the growing pauses can be checked without measuring
    // time.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "info anna@example.org: 127.0.0.1 — подключений слишком много, жду 20 с",
                               "info anna@example.org: 127.0.0.1 — подключений слишком много, жду 40 с",
                               "info anna@example.org: 127.0.0.1 — подключений слишком много, жду 60 с",
                           }));
}

// This refusal has the same NO, ALERT and "(Failure)" as the one that is retried; the words
// between them decide that it ends the attempts at once.
TEST(ConnectFake, OtherRefusalsAreNotRetried) {
    asio::io_context io;
    const std::vector<ScriptStep> gmail_limit = {
        ScriptStep::send("* OK Gimap ready"), ScriptStep::expect("a1 LOGIN \"anna@example.org\" \"secret\""),
        ScriptStep::send("a1 NO [ALERT] Account exceeded bandwidth limits. (Failure)")};
    // Set up with the same 4 as in the retry test, so a repeated attempt would show in the count
    // of accepted connections.
    FakeImapServer server(io, test::fake_certificate(), gmail_limit, FakeImapServer::Opening::Tls, 4);
    auto session = test::run_async(io, connect_limited("127.0.0.1", server.port(), "anna@example.org",
                                                       ImapAuth::Password{"secret"}, kQuickWaits));
    EXPECT_EQ(text_of(session), "IMAP: " + std::string(kGmailDailyLimitText));
    EXPECT_EQ(server.accepted(), 1u);
}

// The password check has a shorter schedule than connect_limited: three attempts with pauses of 10
// and 20 s. The refusal here has no ALERT code and other wording, yet still counts as too many
// connections.
TEST(ConnectFake, ThePasswordCheckTriesThreeTimes) {
    asio::io_context io;
    test::LogCapture log("imap");
    const std::vector<ScriptStep> refusal = {
        ScriptStep::send("* OK ready"), ScriptStep::expect("a1 LOGIN \"kira@example.org\" \"secret\""),
        ScriptStep::send("a1 NO Too many connections from your account")};
    FakeImapServer server(io, test::fake_certificate(), refusal, FakeImapServer::Opening::Tls, 3);
    // Has to follow the fake's construction, since its port is known from then on, and precede the
    // check, which finds the server through the address.
    set_custom_servers("kira@example.org", Servers{"127.0.0.1", server.port(), "127.0.0.1", 465, ""});
    auto checked = test::run_async(io, verify_mailbox_login("kira@example.org", ImapAuth::Password{"secret"},
                                                            MailProvider::Custom, kQuickWaits));
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().text(), "IMAP: " + std::string(kTooManyConnectionsText));
    EXPECT_EQ(server.accepted(), 3u);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "info kira@example.org: при проверке пароля — подключений слишком много, жду 10 с",
                               "info kira@example.org: при проверке пароля — подключений слишком много, жду 20 с",
                           }));
}

TEST(FolderRoute, KeysLeadToLoginFolderAndSharedRoot) {
    set_custom_servers("owner@firma.ru", Servers{"imap.firma.ru", 0, "smtp.firma.ru", 0, ""});
    // The same kind of key leads to different routes. For Yandex the box goes into the login, in
    // lower case, and there is no shared root. For the others the login stays the user's own and
    // the root ends at the box's name: "Other Users/sales/Sent" has the root "Other Users/sales".
    const struct {
        std::string key;
        std::string address;
        MailProvider provider;
        std::string expected;  // "host:port login | folder | root" or the error
    } cases[] = {
        {"INBOX", "owner@firma.ru", MailProvider::Custom, "imap.firma.ru:993 owner@firma.ru | INBOX | -"},
        {"@shared:sales@yandex.ru/INBOX", "Anna@Yandex.ru", MailProvider::Yandex,
         "imap.yandex.ru:993 yandex.ru/anna/sales | INBOX | -"},
        {"@shared:sales@other.ru/INBOX", "anna@yandex.ru", MailProvider::Yandex,
         "IMAP: общий ящик должен быть в домене yandex.ru"},
        {"@shared:@yandex.ru/INBOX", "anna@yandex.ru", MailProvider::Yandex, "IMAP: неверный адрес общего ящика"},
        {"@shared:sales@mail.ru/Other Users/sales/Sent", "ivan@mail.ru", MailProvider::Mailru,
         "imap.mail.ru:993 ivan@mail.ru | Other Users/sales/Sent | Other Users/sales"},
        {"@shared:box@firma.ru/Shared/box", "owner@firma.ru", MailProvider::Custom,
         "imap.firma.ru:993 owner@firma.ru | Shared/box | Shared/box"},
        {"@shared:box@firma.ru/INBOX", "owner@firma.ru", MailProvider::Custom,
         "imap.firma.ru:993 owner@firma.ru | INBOX | -"},
        // Without a "/" after the box the whole key is an own folder.
        {"@shared:box@firma.ru", "owner@firma.ru", MailProvider::Custom,
         "imap.firma.ru:993 owner@firma.ru | @shared:box@firma.ru | -"},
        {"INBOX", "demo@vorna.ru", MailProvider::Demo, "IMAP: у демо-ящика нет сервера"},
        {"INBOX", "unknown@nowhere.ru", MailProvider::Custom,
         "IMAP: не заданы серверы ящика — подключите его заново: Настройки → Ящики"},
    };
    // The whole route is folded into one string, with "-" for an absent root, so a single
    // comparison covers routes and errors alike; the key tells which row failed.
    for (const auto& c : cases) {
        auto route = route_folder(c.key, c.address, c.provider);
        const std::string got =
            route ? route->host + ":" + std::to_string(route->port) + " " + route->login + " | " + route->folder + " | " +
                        route->shared_root.value_or("-")
                  : route.error().text();
        EXPECT_EQ(got, c.expected) << c.key;
    }
}

// There is no fake server here: both entry points have to return the routing error by themselves,
// before a connection is tried.
TEST(FolderRoute, ADemoMailboxFailsBeforeAnyNetwork) {
    asio::io_context io;
    auto folder = test::run_async(io, connect_for_folder("INBOX", "demo@vorna.ru", ImapAuth::Password{"x"},
                                                         MailProvider::Demo, kQuickWaits));
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().text(), "IMAP: у демо-ящика нет сервера");
    auto checked = test::run_async(io, verify_mailbox_login("demo@vorna.ru", ImapAuth::Password{"x"},
                                                            MailProvider::Demo, kQuickWaits));
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().text(), "IMAP: у демо-ящика нет сервера");
}

}  // namespace
}  // namespace vrk::mail
