// Opening signed-in sessions against a real Dovecot and against the scripted
// fake: sign-in by password and token, the user's texts of refusals, the
// deadline of a silent server, refused certificates and the protocol trace.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <spdlog/spdlog.h>

#include <memory>
#include <optional>

#include "core/log/module_log.hpp"
#include "core/mail/imap/session.hpp"
#include "core/mail/imap/timed_step.hpp"
#include "core/net/trust_roots.hpp"
#include "core/text/base64.hpp"
#include "tests/imap/fake_imap_server.hpp"
#include "tests/imap/run_async.hpp"
#include "tests/support/dovecot.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_ca.hpp"

namespace vrk::mail {
namespace {

using test::FakeImapServer;
using test::ScriptStep;

// Holds a quote, a backslash and a two-byte letter, so it has to travel as a literal rather than a
// quoted string.
constexpr const char* kTrickyPassword = "pa\"ss\\wörd 1";

// Captures the "imap" module's trace for one test and puts the level back afterwards.
class TraceCapture {
public:
    // Members are initialised in the order they are declared, so level_ takes the logger's old
    // level from logger_ before the body lowers it to trace.
    TraceCapture() : capture_("imap"), logger_(log::module_logger("imap")), level_(logger_->level()) {
        logger_->set_level(spdlog::level::trace);
    }
    // The logger is shared through module_logger, so a level left at trace would carry over into
    // the tests that follow.
    ~TraceCapture() { logger_->set_level(level_); }
    std::string all() const {
        std::string text;
        for (const auto& line : capture_.lines()) text += line + "\n";
        return text;
    }

private:
    test::LogCapture capture_;
    std::shared_ptr<spdlog::logger> logger_;
    spdlog::level::level_enum level_;
};

// Success gets a word of its own, so a test comparing against an expected refusal fails with a
// readable difference instead of asking a successful result for its error.
std::string error_text(const Result<ImapSession>& session) { return session ? "успех" : session.error().text(); }

class DovecotSession : public ::testing::Test {
protected:
    // One server serves the whole suite. Its CA must be added as a trust anchor before the first
    // test opens a session, or the client would refuse the server's certificate.
    static void SetUpTestSuite() {
        server_ = new test::DovecotServer(
            std::vector<test::DovecotServer::User>{{"anna", "secret"}, {"boris", kTrickyPassword}});
        ASSERT_TRUE(net::add_test_trust_anchor(server_->ca_pem()));
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    Result<ImapSession> open(const std::string& login, const std::string& password) {
        return test::run_async(io_, imap_open_session("127.0.0.1", server_->port(), login,
                                                      ImapAuth::Password{password}));
    }

    static test::DovecotServer* server_;
    // googletest builds a new fixture object for each test, so every test has its own io_context
    // while the server is shared.
    boost::asio::io_context io_;
};
test::DovecotServer* DovecotSession::server_ = nullptr;

TEST_F(DovecotSession, LoginOverTlsGivesAUsableSession) {
    auto session = open("anna", "secret");
    ASSERT_TRUE(session) << error_text(session) << "\n" << server_->log();
    // Signing in alone does not show that the client is usable afterwards; a further command on
    // the same connection does.
    auto selected = test::run_async(io_, session->client().run(imap::Command("SELECT").string("INBOX")));
    ASSERT_TRUE(selected) << selected.failure().text();
    EXPECT_TRUE(session->client().has_capability("IMAP4rev1"));
}

TEST_F(DovecotSession, PasswordWithQuotesBackslashAndEightBitGoesAsLiteralAndStaysOutOfTrace) {
    TraceCapture trace;
    auto session = open("boris", kTrickyPassword);
    ASSERT_TRUE(session) << error_text(session) << "\n" << server_->log();
    // Taken after the sign-in has finished, so the lines cover the whole LOGIN exchange.
    const std::string lines = trace.all();
    // Finding the LOGIN line first matters: with an empty trace the two absence checks below would
    // pass without proving anything.
    EXPECT_NE(lines.find("LOGIN \"boris\" <скрыто>"), std::string::npos) << lines;
    // The password is looked for in two plain pieces, because an escaped quote or backslash in the
    // trace would hide it from a search for the whole.
    EXPECT_EQ(lines.find("pa\"ss"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("wörd"), std::string::npos) << lines;
}

TEST_F(DovecotSession, WrongPasswordIsTheServersNoAnswer) {
    auto session = open("anna", "wrong");
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error().kind(), CoreError::Kind::Imap);
    // The server's response code and text are kept word for word after the prefix, which tells a
    // wrong password from a failed connection.
    EXPECT_EQ(session.error().text(), "IMAP: no response: [AUTHENTICATIONFAILED] Authentication failed.");
}

TEST_F(DovecotSession, RefusedConnectionIsAnInputOutputFailure) {
    // Nothing is meant to listen on this port, so the system refuses the connection before TLS or
    // IMAP begins.
    const auto closed_port = test::free_loopback_port();
    auto session = test::run_async(io_, imap_open_session("127.0.0.1", closed_port, "anna",
                                                          ImapAuth::Password{"secret"}));
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error().text(), "ввод-вывод: Connection refused");
}

// The fake's CA is trusted like a provider's; a second CA stands for a stranger.
class FakeSession : public ::testing::Test {
protected:
    // The order matters: the CA is given the folder's path, and the certificate is issued by the
    // CA. One certificate then serves all tests of the suite except the one about refusals, which
    // issues its own.
    static void SetUpTestSuite() {
        folder_ = new test::TempDir;
        trusted_ = new test::TestCa(folder_->path(), "Trusted Test CA", "trusted");
        ASSERT_TRUE(net::add_test_trust_anchor(trusted_->ca_pem()));
        certificate_ = new test::ServerCertificate(trusted_->issue_server("fake"));
    }
    // Released in the reverse order of creation, so the folder outlives the CA that was given its
    // path.
    static void TearDownTestSuite() {
        delete certificate_;
        delete trusted_;
        delete folder_;
    }

    // The client connects by address, so the certificate has to be valid for 127.0.0.1.
    Result<ImapSession> open(FakeImapServer& server, const ImapAuth& auth, const std::string& login = "anna@example.org") {
        return test::run_async(io_, imap_open_session("127.0.0.1", server.port(), login, auth));
    }

    static test::TempDir* folder_;
    static test::TestCa* trusted_;
    static test::ServerCertificate* certificate_;
    boost::asio::io_context io_;
};
test::TempDir* FakeSession::folder_ = nullptr;
test::TestCa* FakeSession::trusted_ = nullptr;
test::ServerCertificate* FakeSession::certificate_ = nullptr;

// Covers both places where a server can fall silent: before the TLS handshake and after it, when
// the client waits for a greeting.
TEST_F(FakeSession, SilentServerFailsWithTheStepDeadlineAndIsLetGo) {
    for (const auto opening : {FakeImapServer::Opening::SilentTcp, FakeImapServer::Opening::Tls}) {
        // An empty script sends play straight to its closing loop, which only reads until the
        // client leaves.
        FakeImapServer server(io_, *certificate_, {}, opening);  // the TLS one never greets
        // The 40 is the number of seconds named in the message, while the last argument sets the
        // real wait to one millisecond, so the test sees the text of a 40 second deadline without
        // sitting through it.
        auto session = test::run_async(
            io_, timed_step("подключение", 40,
                            imap_open_session("127.0.0.1", server.port(), "anna", ImapAuth::Password{"secret"}),
                            std::chrono::milliseconds(1)));
        ASSERT_FALSE(session);
        EXPECT_EQ(session.error().text(), "IMAP: сервер не отвечает (подключение) — timeout 40 с");
        // The deadline ends the client's step, but the server notices the closed socket only when
        // its own coroutine runs again, so the io_context has to be driven further. The server
        // object must stay in scope until then.
        test::run_until(io_, [&] { return server.client_closed(); });
        EXPECT_TRUE(server.client_closed()) << "the abandoned connection must be closed";
    }
}

TEST_F(FakeSession, ServerClosingAfterHandshakeSentNoGreeting) {
    FakeImapServer server(io_, *certificate_, {ScriptStep::close()});
    auto session = open(server, ImapAuth::Password{"secret"});
    // The connection and the handshake both succeeded, so this is an IMAP failure and not an
    // input-output one.
    EXPECT_EQ(error_text(session), "IMAP: сервер не прислал приветствие");
}

TEST_F(FakeSession, CertificatesThatDoNotChainToATrustedRootOrNameAnotherHostAreRefused) {
    // This CA is never added to the trust anchors, so a certificate it issued has no trusted root.
    test::TestCa stranger(folder_->path(), "Stranger CA", "stranger");
    // The two rows fail for different reasons: the first has the wrong issuer, the second the
    // right issuer but the name mail.example.org, while the client connects to 127.0.0.1.
    const struct {
        const char* name;
        test::ServerCertificate certificate;
    } cases[] = {
        {"unknown CA", stranger.issue_server("stranger-server")},
        {"other host", trusted_->issue_server("other-host", {"mail.example.org"})},
    };
    for (const auto& c : cases) {
        FakeImapServer server(io_, c.certificate, {ScriptStep::send("* OK ready")});
        auto session = open(server, ImapAuth::Password{"secret"});
        ASSERT_FALSE(session) << c.name;
        EXPECT_EQ(session.error().kind(), CoreError::Kind::Io) << c.name;
        // Only the start of the text is compared, as the reason after it differs between the rows.
        EXPECT_TRUE(session.error().text().starts_with("ввод-вывод: invalid peer certificate: ")) << session.error().text();
        test::run_until(io_, [&] { return server.client_closed(); });
        // No line may have arrived, so the login and password were not sent to a server the client
        // refused.
        EXPECT_TRUE(server.received().empty()) << c.name;
    }
}

TEST_F(FakeSession, LiteralsWaitForTheServerUnlessItOffersLiteralPlus) {
    // Three bytes with a quote inside: the smallest kind of password that needs a literal,
    // announced as {3} or {3+}.
    const std::string password = "a\"b";
    const struct {
        const char* greeting;
        std::vector<ScriptStep> exchange;
    } cases[] = {
        {"* OK ready",
         {ScriptStep::expect("a1 LOGIN \"anna@example.org\" {3}"), ScriptStep::send("+ go ahead"),
          ScriptStep::expect(password), ScriptStep::send("a1 OK signed in")}},
        {"* OK [CAPABILITY IMAP4rev1 LITERAL+] ready",
         {ScriptStep::expect("a1 LOGIN \"anna@example.org\" {3+}"), ScriptStep::expect(password),
          ScriptStep::send("a1 OK signed in")}},
    };
    // Tag a1 falls on LOGIN itself, so the choice rests on the greeting alone. Without LITERAL+
    // the script sends its "+" line between the size and the password; with it the password must
    // follow with no prompt.
    for (const auto& c : cases) {
        std::vector<ScriptStep> script{ScriptStep::send(c.greeting)};
        script.insert(script.end(), c.exchange.begin(), c.exchange.end());
        FakeImapServer server(io_, *certificate_, script);
        auto session = open(server, ImapAuth::Password{password});
        EXPECT_TRUE(session) << c.greeting << ": " << error_text(session);
        // A wrong form of literal shows up here, as the script records the first line that differs
        // from what it expects.
        EXPECT_EQ(server.mismatch(), "") << c.greeting;
    }
}

TEST_F(FakeSession, LineEndsInCredentialsAreRefusedBeforeAnythingIsSent) {
    FakeImapServer server(io_, *certificate_, {ScriptStep::send("* OK ready")});
    // The password holds both CR and LF; the error names the CR because it comes first.
    auto session = open(server, ImapAuth::Password{"pass\r\nword"});
    EXPECT_EQ(error_text(session), "IMAP: validate: invalid character in input: '\\r'");
    test::run_until(io_, [&] { return server.client_closed(); });
    // The check has to come before the first byte of the command: a LOGIN cut short would already
    // show up as a received line.
    EXPECT_TRUE(server.received().empty());
}

// Builds the XOAUTH2 answer on its own, so the client's bytes are compared with an independent
// copy. The \x01 stands in a separate literal because the 'a' of "auth" is a hex digit and would
// be read as part of the escape.
std::string xoauth2(const std::string& login, const std::string& token) {
    return text::base64_encode("user=" + login + "\x01" + "auth=Bearer " + token + "\x01\x01");
}

// In XOAUTH2 a refusal comes as a challenge with the error in base64, and the server gives its
// final NO only after the client has answered. A client that stopped at the challenge would miss
// the text the user is shown.
TEST_F(FakeSession, RefusedTokenIsAnsweredWithAnEmptyLineAndReportsTheFinalNo) {
    TraceCapture trace;
    const std::string token = "ya29.secret-token";
    const std::string challenge = text::base64_encode(R"({"status":"401","schemes":"Bearer","scope":"https://mail.google.com/"})");
    // SASL-IR in the greeting lets the token go on the AUTHENTICATE line itself.
    FakeImapServer server(io_, *certificate_,
                          {ScriptStep::send("* OK [CAPABILITY IMAP4rev1 SASL-IR AUTH=XOAUTH2] ready"),
                           ScriptStep::expect("a1 AUTHENTICATE XOAUTH2 " + xoauth2("anna@example.org", token)),
                           ScriptStep::send("+ " + challenge), ScriptStep::expect(""),
                           ScriptStep::send("a1 NO [AUTHENTICATIONFAILED] Invalid credentials (Failure)")});
    auto session = open(server, ImapAuth::Bearer{token});
    EXPECT_EQ(error_text(session), "IMAP: no response: [AUTHENTICATIONFAILED] Invalid credentials (Failure)");
    EXPECT_EQ(server.mismatch(), "");
    const std::string lines = trace.all();
    EXPECT_NE(lines.find("AUTHENTICATE XOAUTH2 <скрыто>"), std::string::npos) << lines;
    // The token is searched for both as it is and in its encoded form, since base64 would hide it
    // from the first search while still giving it away.
    EXPECT_EQ(lines.find(token), std::string::npos) << lines;
    EXPECT_EQ(lines.find(xoauth2("anna@example.org", token)), std::string::npos) << lines;
}

// Without SASL-IR the command goes out bare, and the token follows only after the server's empty
// continuation. Sending it early would fail the script at its first expected line.
TEST_F(FakeSession, TokenGoesInAnswerToTheFirstContinuationWithoutSaslIr) {
    const std::string token = "ya29.other";
    FakeImapServer server(io_, *certificate_,
                          {ScriptStep::send("* OK Gimap ready"), ScriptStep::expect("a1 AUTHENTICATE XOAUTH2"),
                           ScriptStep::send("+ "), ScriptStep::expect(xoauth2("anna@example.org", token)),
                           ScriptStep::send("a1 OK anna@example.org authenticated (Success)")});
    auto session = open(server, ImapAuth::Bearer{token});
    EXPECT_TRUE(session) << error_text(session);
    EXPECT_EQ(server.mismatch(), "");
}

// The refusals users can act on get fixed wording in place of the server's, while others, such as
// the BAD row, pass through with their kind named.
TEST_F(FakeSession, ProviderRefusalsBecomeTheirFixedTexts) {
    const struct {
        std::vector<ScriptStep> answer;
        std::string expected;
    } cases[] = {
        {{ScriptStep::send("a1 NO [ALERT] Too many simultaneous connections. (Failure)")},
         "IMAP: " + std::string(kTooManyConnectionsText)},
        {{ScriptStep::send("a1 NO [ALERT] Account exceeded bandwidth limits. (Failure)")},
         "IMAP: " + std::string(kGmailDailyLimitText)},
        // A server that says BYE and hangs up is understood by what it said.
        {{ScriptStep::send("* BYE [UNAVAILABLE] Too many connections"), ScriptStep::close()},
         "IMAP: " + std::string(kTooManyConnectionsText)},
        {{ScriptStep::send("a1 BAD Command line too long")}, "IMAP: bad response: Command line too long"},
    };
    for (const auto& c : cases) {
        // The rows share the greeting and the LOGIN line; the password has nothing to escape, so
        // it goes quoted and in one line.
        std::vector<ScriptStep> script{ScriptStep::send("* OK ready"),
                                       ScriptStep::expect("a1 LOGIN \"anna@example.org\" \"secret\"")};
        script.insert(script.end(), c.answer.begin(), c.answer.end());
        FakeImapServer server(io_, *certificate_, script);
        // The server's mismatch needs no check of its own: on a wrong LOGIN line the script stops
        // before its answer, and the expected text could not appear.
        EXPECT_EQ(error_text(open(server, ImapAuth::Password{"secret"})), c.expected);
    }
}

TEST(ImapErrorText, PassesOtherFailuresOnAndMatchesLimitsInAnyCase) {
    using imap::Failure;
    // Limits are recognised by a phrase inside the text, in any case and for NO and BAD alike.
    // Other failures keep their own wording, including the prefix that names their kind.
    const struct {
        Failure failure;
        std::string expected;
    } cases[] = {
        {Failure::no("[ALERT] TOO MANY SIMULTANEOUS CONNECTIONS"), std::string(kTooManyConnectionsText)},
        {Failure::bad("too many connections from your IP"), std::string(kTooManyConnectionsText)},
        {Failure::no("Account Exceeded Bandwidth Limits"), std::string(kGmailDailyLimitText)},
        {Failure::no("[AUTHENTICATIONFAILED] Неверный пароль"), "no response: [AUTHENTICATIONFAILED] Неверный пароль"},
        {Failure::io("Connection reset by peer"), "io: Connection reset by peer"},
        {Failure::connection_lost(), "connection lost"},
        {Failure::append(), "could not append mail to mailbox"},
    };
    for (const auto& c : cases) {
        const CoreError error = imap_error_text(c.failure);
        // Even an io failure comes out as kind Imap here, unlike the refused connection above,
        // which is reported as input-output.
        EXPECT_EQ(error.kind(), CoreError::Kind::Imap);
        // detail is compared instead of text, which would put "IMAP: " in front.
        EXPECT_EQ(error.detail(), c.expected);
    }
}

}  // namespace
}  // namespace vrk::mail
