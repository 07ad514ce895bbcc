// Connecting a mailbox by its password against a real Dovecot that stands in
// for "mail.example.org" (its name routed to the loopback port, its
// certificate valid for the name): the servers kept as the user meant them,
// the password in the Secret Service (a private keyring), the first
// synchronisation and the new-mail watch started; a refused password answers
// the user's words and leaves nothing behind.
#include <gtest/gtest.h>

#include "app/accounts/idle_watchers.hpp"
#include "app/accounts/password_mailboxes.hpp"
#include "app/secrets/credentials.hpp"
#include "core/mail/accounts/accounts.hpp"
#include "core/mail/imap/command.hpp"
#include "core/mail/providers/provider_servers.hpp"
#include "core/net/tcp_connect.hpp"
#include "core/net/trust_roots.hpp"
#include "platform/credential_store/secret_service_store.hpp"
#include "platform/data_folder.hpp"
#include "tests/accounts/account_sync_fixture.hpp"
#include "tests/support/dovecot.hpp"
#include "tests/support/secret_service.hpp"

namespace vrk::accounts {
namespace {

// Adds mailboxes by password to a running Dovecot and checks each place the operation touches: the
// account row, the server settings, the Secret Service, the first synchronisation and the watch.
// One server is started for the whole suite, and connections to this host name on port 993 are
// routed to it, so the code under test connects by name and checks the certificate against that
// name. The store, the runtime and the recorded events come from the base fixture. The first test
// follows a mailbox that is accepted; the second reads the same places after a refusal and expects
// them empty.
constexpr const char* kHost = "mail.example.org";

// The number becomes the last digit of the minute, so it has to be a single digit: 3 gives
// 10:03:00. It also makes each Message-ID different, so the letters count as separate messages.
std::string letter(int n) {
    return "From: Robot <robot@service.example>\r\nTo: anna@example.org\r\nSubject: Письмо " + std::to_string(n) +
           "\r\nDate: Thu, 05 Mar 2026 10:0" + std::to_string(n) + ":00 +0000\r\nMessage-ID: <pw-" +
           std::to_string(n) + "@example.org>\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
           "Текст.\r\n";
}

class PasswordMailboxOnDovecot : public test::AccountSyncTest {
protected:
    static void SetUpTestSuite() {
        server = std::make_unique<test::DovecotServer>(
            std::vector<test::DovecotServer::User>{{"anna@example.org", "secret pass"}, {"boris@example.org", "right"}},
            std::string(), std::vector<std::string>{kHost});
        // The server's certificate comes from its own authority, which has to be trusted before
        // the first connection or the TLS handshake would fail.
        ASSERT_TRUE(net::add_test_trust_anchor(server->ca_pem()));
        // Only port 993 is routed. A mailbox typed without a port reaches the test server because
        // port 0 turns into 993 for IMAP.
        net::add_test_route(kHost, 993, "127.0.0.1", server->port());
    }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override {
        std::string why_not;
        // Skipping in SetUp keeps the test body from running, so a machine without a Secret
        // Service reports a skip and not a failure.
        if (!test::PrivateKeyring::shared(why_not)) GTEST_SKIP() << "нет Secret Service для проверки: " << why_not;
    }

    void append_letters(int count) {
        // A coroutine lambda keeps its captures in the closure, not in the coroutine's frame. The
        // closure here is a temporary that lives until block_on returns, so count stays valid
        // across every co_await.
        runtime.block_on([count]() -> boost::asio::awaitable<void> {
            mail::ImapAuth auth(mail::ImapAuth::Password{"secret pass"});
            auto session = co_await mail::imap_open_session("127.0.0.1", server->port(), "anna@example.org",
                                                            std::move(auth));
            if (!session) throw std::runtime_error(session.error().text());
            // Numbering starts at 1, and letter() takes one digit, so count may be at most 9.
            for (int n = 1; n <= count; ++n) {
                mail::imap::Command append("APPEND");
                append.string("INBOX").literal(letter(n));
                if (!co_await session->client().run(append)) throw std::runtime_error("APPEND refused");
            }
        }());
    }

    Result<std::string> add(std::string email, std::string password, std::string label, mail::Servers servers) {
        return runtime.block_on(add_password_mailbox(app, *state, mail::MailProvider::Custom, std::move(email),
                                                     std::move(password), std::move(label), std::move(servers)));
    }

    // Read back from the Secret Service itself, not from this process's vault cache.
    std::optional<secrets::Credentials> in_secret_service(const std::string& account_id) {
        secrets::Vault next_start(std::make_shared<platform::SecretServiceStore>(platform::kAppIdentifier));
        auto read = secrets::vault_get_credentials(next_start, "account:" + account_id);
        EXPECT_TRUE(read) << read.error().text();
        // An entry that is absent comes back as nullopt from a successful read; the refusal test
        // depends on telling that apart from a read error.
        return read ? *read : std::nullopt;
    }

    std::int64_t count_rows(const std::string& sql, const std::string& id) {
        auto conn = state->store().lock();
        auto n = conn->query_row(sql, {id}, [](const store::Row& r) { return r.integer(0); });
        // A failed query gives -1, so it cannot pass for the 0 rows that the refusal test expects.
        return n ? *n : -1;
    }

    // Static because the suite's set-up and tear-down run without a fixture object. The tests
    // share it, so letters appended by one stay on the server for the next.
    static inline std::unique_ptr<test::DovecotServer> server;
};

TEST_F(PasswordMailboxOnDovecot, AMailboxOnItsOwnServersIsKeptStartedAndSynchronised) {
    append_letters(3);
    // Typed the way a person might: with schemes, capitals, a trailing slash, a leading space and
    // no ports. All of it has to be reduced to plain host names and real port numbers.
    const mail::Servers typed{"imaps://Mail.Example.org/", 0, " smtps://Mail.Example.org", 0, ""};
    auto added = add("  Anna@Example.org ", "  secret pass ", " Почта Анны ", typed);
    ASSERT_TRUE(added) << added.error().text() << "\n" << server->log();
    const std::string id = "custom:anna@example.org";
    EXPECT_EQ(*added, id);

    // The zero ports become 993 for IMAP and 465 for SMTP, and both hosts are in lower case
    // without scheme or slash.
    const mail::Servers meant{kHost, 993, kHost, 465, ""};
    auto kept = mail::account_servers_all(state->store());
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, (std::vector<mail::AccountServers>{{id, "Anna@Example.org", meant}}));
    // The settings must also be known to the running process, not only to the database; here they
    // are looked up by the address in lower case.
    EXPECT_EQ(mail::provider_servers(mail::MailProvider::Custom, "anna@example.org"), meant);
    // The inner space of a mailbox's own password is part of it.
    EXPECT_EQ(in_secret_service(id), secrets::Credentials(secrets::AppPassword{"secret pass"}));
    auto account = mail::find_account(state->store(), id);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->label, "Почта Анны");

    // Adding returns before the first synchronisation is over. Its event has to arrive before the
    // three appended letters can be counted.
    shell.wait_for("accounts-updated", 1);
    EXPECT_EQ(count_rows("SELECT COUNT(*) FROM messages WHERE account_id = ?1", id), 3);
    EXPECT_EQ(sync_status(id), (SyncStatus{kStart, std::nullopt}));
    EXPECT_NE(shell.payloads("sync-progress").back().find(R"("phase":"done")"), std::string::npos);
    const auto watcher = idle_watcher_of(*state, id);
    ASSERT_NE(watcher, nullptr);
    // The watch has to go on running after the first synchronisation, so it is not only registered
    // but also unfinished.
    EXPECT_FALSE(watcher->finished());
}

TEST_F(PasswordMailboxOnDovecot, ARefusedPasswordLeavesNothingBehind) {
    // The account exists on the server with the password "right", so it is Dovecot itself that
    // turns this sign-in down.
    auto refused = add("boris@example.org", "wrong", "", mail::Servers{kHost, 0, kHost, 0, ""});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(),
              "авторизация: Сервер не принял адрес или пароль. Проверьте адрес и пароль ящика; если пароль верный — "
              "серверы почты (их сообщит администратор).");
    const std::string id = "custom:boris@example.org";
    EXPECT_EQ(count_rows("SELECT COUNT(*) FROM accounts WHERE id = ?1", id), 0);
    EXPECT_EQ(count_rows("SELECT COUNT(*) FROM account_servers WHERE account_id = ?1", id), 0);
    EXPECT_EQ(in_secret_service(id), std::nullopt);
    // The settings needed for the attempt must not stay behind in the process's own table either.
    EXPECT_FALSE(mail::provider_servers(mail::MailProvider::Custom, "boris@example.org"));
    EXPECT_EQ(idle_watcher_of(*state, id), nullptr);
    EXPECT_TRUE(shell.events().empty());

    // Servers missing or half given are refused before any connection.
    auto without = runtime.block_on(add_password_mailbox(app, *state, mail::MailProvider::Custom, "boris@example.org",
                                                         "right", "", std::nullopt));
    EXPECT_EQ(without.error().text(), "авторизация: укажите серверы почты");
    auto half = add("boris@example.org", "right", "", mail::Servers{kHost, 0, " smtps:// ", 0, ""});
    EXPECT_EQ(half.error().text(), "авторизация: укажите серверы почты: входящая (IMAP) и исходящая (SMTP)");
    EXPECT_EQ(count_rows("SELECT COUNT(*) FROM accounts WHERE id = ?1", id), 0);
}

}  // namespace
}  // namespace vrk::accounts
