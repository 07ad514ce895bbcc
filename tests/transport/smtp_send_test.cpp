// Sending over SMTP against a real aiosmtpd on loopback: the connection's
// security by port, the sign-in mechanisms, the envelope order, the letter as
// the server received it, and no secret for a server that will not start TLS;
// and against a loopback server of our own, replies that never end.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gmime/gmime.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/json/strict_parse.hpp"
#include "core/mail/providers/provider_servers.hpp"
#include "core/mail/smtp/send_outgoing.hpp"
#include "core/mail/smtp/smtp_client.hpp"
#include "core/net/trust_roots.hpp"
#include "tests/imap/run_async.hpp"
#include "tests/support/smtp_server.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_ca.hpp"

namespace vrk::mail {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLogin = "ivan@example.test";
constexpr const char* kPassword = "пароль secret";
constexpr const char* kToken = "token-123";

// The aiosmtpd server of the shared test support, signed in to as kLogin.
class SmtpServer : public test::SmtpServer {
public:
    SmtpServer(const test::ServerCertificate& cert, const fs::path& out, std::string mode,
               std::vector<std::string> extra = {})
        : test::SmtpServer(cert, out, std::move(mode), kLogin, kPassword, std::move(extra)) {}
};

class SmtpSend : public ::testing::Test {
protected:
    static void SetUpTestSuite() { g_mime_init(); }

    void SetUp() override {
        ca_ = std::make_unique<test::TestCa>(dir_.path());
        cert_ = ca_->issue_server("smtp", {"127.0.0.1"});
        ASSERT_TRUE(net::add_test_trust_anchor(ca_->ca_pem()).ok());
        fs::create_directory(out_);
    }

    // Sends through a mailbox whose SMTP port is `smtp_port`, connecting to `server`.
    Result<MimeMessage> send(const SmtpServer& server, std::uint16_t smtp_port, ImapAuth auth, const Outgoing& letter) {
        Servers servers;
        servers.imap_host = "127.0.0.1";
        servers.imap_port = 993;
        servers.smtp_host = "127.0.0.1";
        servers.smtp_port = smtp_port;
        set_custom_servers(kLogin, servers);
        boost::asio::io_context io;
        return test::run_async(io, send_outgoing(MailProvider::Custom, kLogin, "Иван", std::move(auth), letter,
                                                 {.connect_port = server.port()}));
    }

    std::vector<json::Value> received() const { return test::received_letters(out_); }

    static Outgoing letter() {
        Outgoing l;
        l.to = "Пётр <petr@example.org>; anna@example.org";
        l.cc = "boss@example.org";
        l.subject = "Отчёт за квартал";
        l.body = "Добрый день.\n.точка в начале строки";
        // Two equal pictures, the second over two lines: one related part.
        l.html = "<p>Схема:</p><img src=\"data:image/png;base64,iVBORw0KGgo=\"><img src='data:image/png;base64,iVBO\r\nRw0KGgo='>";
        l.attachments.push_back({"отчёт.txt", "text/plain", "0J7RgtGH0ZHRgg=="});
        return l;
    }

    test::TempDir dir_;
    std::unique_ptr<test::TestCa> ca_;
    test::ServerCertificate cert_;
    fs::path out_ = dir_.path() / "letters";
};

TEST_F(SmtpSend, SecurityFollowsThePortAndTheLetterArrivesWhole) {
    struct Case {
        const char* mode;
        std::uint16_t smtp_port;
    };
    // 587 speaks STARTTLS; any other port, 0 included, TLS from the first byte.
    // A mismatch would fail: the STARTTLS server does not speak TLS at once,
    // the TLS server does not answer in the clear.
    for (const Case c : {Case{"starttls", 587}, Case{"tls", 465}, Case{"tls", 2525}, Case{"tls", 0}}) {
        SCOPED_TRACE(std::to_string(c.smtp_port));
        fs::remove_all(out_);
        fs::create_directory(out_);
        SmtpServer server(cert_, out_, c.mode);
        auto sent = send(server, c.smtp_port, ImapAuth::Password{kPassword}, letter());
        ASSERT_TRUE(sent.ok()) << sent.error().text();
        const auto got = received();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0]["login"], kLogin);
        EXPECT_EQ(got[0]["mechanism"], "PLAIN");
        EXPECT_EQ(got[0]["from"], kLogin);
        EXPECT_EQ(got[0]["to"], json::Value::parse(R"(["petr@example.org","anna@example.org","boss@example.org"])"));

        // The server's copy is the bytes we return, and reads back as the letter.
        std::string data = got[0]["data"].get<std::string>();
        EXPECT_EQ(data, sent->bytes);
        GMimeStream* stream = g_mime_stream_mem_new_with_buffer(data.data(), data.size());
        GMimeParser* parser = g_mime_parser_new_with_stream(stream);
        GMimeMessage* parsed = g_mime_parser_construct_message(parser, nullptr);
        ASSERT_NE(parsed, nullptr);
        EXPECT_STREQ(g_mime_message_get_subject(parsed), "Отчёт за квартал");
        EXPECT_EQ(std::string(g_mime_message_get_message_id(parsed)), sent->message_id.substr(1, sent->message_id.size() - 2));
        EXPECT_EQ(internet_address_list_length(g_mime_message_get_addresses(parsed, GMIME_ADDRESS_TYPE_TO)), 2);
        GMimeObject* body = g_mime_message_get_mime_part(parsed);
        ASSERT_TRUE(GMIME_IS_MULTIPART(body));
        std::size_t pictures = 0;
        for (std::size_t at = data.find("Content-Type: image/png"); at != std::string::npos;
             at = data.find("Content-Type: image/png", at + 1))
            ++pictures;
        EXPECT_EQ(pictures, 1u);
        GMimeObject* attachment = g_mime_multipart_get_part(GMIME_MULTIPART(body), 1);
        EXPECT_STREQ(g_mime_part_get_filename(GMIME_PART(attachment)), "отчёт.txt");
        g_object_unref(parsed);
        g_object_unref(parser);
        g_object_unref(stream);
    }
}

TEST_F(SmtpSend, MechanismFollowsTheKindOfSecret) {
    // PLAIN is taken when offered, LOGIN otherwise.
    {
        SmtpServer server(cert_, out_, "tls", {"--exclude", "PLAIN"});
        auto sent = send(server, 465, ImapAuth::Password{kPassword}, letter());
        ASSERT_TRUE(sent.ok()) << sent.error().text();
        EXPECT_EQ(received().back()["mechanism"], "LOGIN");
    }
    {
        SmtpServer server(cert_, out_, "tls", {"--token", kToken});
        auto sent = send(server, 465, ImapAuth::Bearer{kToken}, letter());
        ASSERT_TRUE(sent.ok()) << sent.error().text();
        EXPECT_EQ(received().back()["mechanism"], "XOAUTH2");
        auto refused = send(server, 465, ImapAuth::Bearer{"stale"}, letter());
        ASSERT_FALSE(refused.ok());
        EXPECT_TRUE(refused.error().text().starts_with("IMAP: SMTP: ")) << refused.error().text();
    }
    {
        // A token never falls back to a password mechanism.
        SmtpServer server(cert_, out_, "tls");
        auto sent = send(server, 465, ImapAuth::Bearer{kToken}, letter());
        ASSERT_FALSE(sent.ok());
        EXPECT_EQ(sent.error().text(), "IMAP: SMTP: сервер не поддерживает вход XOAUTH2");
    }
    {
        SmtpServer server(cert_, out_, "starttls");
        auto sent = send(server, 587, ImapAuth::Password{"wrong"}, letter());
        ASSERT_FALSE(sent.ok());
        EXPECT_NE(sent.error().text().find("535"), std::string::npos) << sent.error().text();
        EXPECT_EQ(sent.error().text().find("wrong"), std::string::npos);
    }
}

TEST_F(SmtpSend, SenderAndRecipientsAreCheckedBeforeConnecting) {
    SmtpServer server(cert_, out_, "tls");
    Outgoing from_shared = letter();
    from_shared.from_addr = "  team@example.test ";
    auto sent = send(server, 465, ImapAuth::Password{kPassword}, from_shared);
    ASSERT_TRUE(sent.ok()) << sent.error().text();
    EXPECT_EQ(received().back()["from"], "team@example.test");
    EXPECT_EQ(received().back()["login"], kLogin);

    Outgoing blank_from = letter();
    blank_from.from_addr = "   ";
    ASSERT_TRUE(send(server, 465, ImapAuth::Password{kPassword}, blank_from).ok());
    EXPECT_EQ(received().back()["from"], kLogin);

    Outgoing bad_cc = letter();
    bad_cc.cc = "boss@";
    auto refused = send(server, 465, ImapAuth::Password{kPassword}, bad_cc);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind(), CoreError::Kind::Parse);
    EXPECT_EQ(received().size(), 2u);
}

TEST_F(SmtpSend, NoSecretGoesToAServerThatDoesNotStartTls) {
    // Both servers take AUTH in the clear: a client that carried on would sign in.
    struct Case {
        const char* mode;
        const char* error;
    };
    for (const Case c : {Case{"plain", "IMAP: SMTP: сервер не предлагает STARTTLS"},
                         Case{"starttls-refused",
                              "IMAP: SMTP: сервер отказал (STARTTLS): 454 4.7.0 TLS not available due to temporary "
                              "reason"}}) {
        SCOPED_TRACE(c.mode);
        SmtpServer server(cert_, out_, c.mode);
        auto sent = send(server, 587, ImapAuth::Password{kPassword}, letter());
        EXPECT_FALSE(fs::exists(out_ / "auth.txt")) << "the server was sent AUTH in the clear";
        EXPECT_TRUE(received().empty());
        ASSERT_FALSE(sent.ok());
        EXPECT_EQ(sent.error().text(), c.error);
    }
}

// Greets with a reply that never ends: the line, again and again, for as long
// as the client reads. A thread of its own, since the client's loop is busy.
class EndlessGreeting {
public:
    explicit EndlessGreeting(std::string line) : line_(std::move(line)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("the endless SMTP server cannot listen");
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~EndlessGreeting() {
        ::shutdown(listener_, SHUT_RDWR);  // wakes an accept that is still waiting
        thread_.join();
        ::close(listener_);
    }
    std::uint16_t port() const { return port_; }

private:
    void serve() {
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) return;
        while (::send(client, line_.data(), line_.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line_.size())) {
        }
        ::close(client);
    }

    std::string line_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

TEST(SmtpReply, AReplyThatNeverEndsEndsTheConversation) {
    struct Case {
        std::string line;
        std::string error;
    };
    const Case cases[] = {
        {"220-still greeting\r\n", "ответ сервера длиннее 256 строк"},
        {"220-" + std::string(60000, 'x') + "\r\n", "ответ сервера длиннее 256 КиБ"},
        {std::string(4096, 'x'), "слишком длинная строка ответа сервера"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        EndlessGreeting server(c.line);
        smtp::Submission submission;
        submission.host = "127.0.0.1";
        submission.port = server.port();
        submission.security = smtp::Security::StartTls;
        submission.ehlo_name = "client.test";
        submission.sign_in = {kLogin, kPassword, {smtp::Mechanism::Plain}};
        // Were the bounds missing, the step's deadline would end it instead, with another text.
        submission.second = std::chrono::milliseconds(50);
        boost::asio::io_context io;
        auto sent = test::run_async(io, smtp::submit_message(submission, {kLogin, {"anna@example.org"}}, "x"));
        ASSERT_FALSE(sent.ok());
        EXPECT_EQ(sent.error().detail(), c.error);
    }
}

TEST(SmtpDotStuffing, LinesStartingWithADotGetAnother) {
    EXPECT_EQ(smtp::dot_stuffed(".a\r\nb\r\n..c\r\n"), "..a\r\nb\r\n...c\r\n.\r\n");
    EXPECT_EQ(smtp::dot_stuffed("a"), "a\r\n.\r\n");
}

}  // namespace
}  // namespace vrk::mail
