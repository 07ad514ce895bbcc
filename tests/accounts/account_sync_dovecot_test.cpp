// The on-demand synchronisation end to end against a real Dovecot, signing in
// with the password kept in the vault (a private keyring): a run that stores
// the inbox's letters and records a clean outcome; a refused password and a
// mailbox without a stored sign-in, both recorded at once without retries.
#include <gtest/gtest.h>

#include <memory>

#include "app/secrets/credentials.hpp"
#include "core/mail/imap/command.hpp"
#include "core/mail/providers/provider_servers.hpp"
#include "core/net/trust_roots.hpp"
#include "tests/accounts/account_sync_fixture.hpp"
#include "tests/support/dovecot.hpp"
#include "tests/support/secret_service.hpp"

namespace vrk::accounts {
namespace {

// Ties together the server's user, the custom server settings and the account id in the test, so
// all three must use this same value.
constexpr const char* kLogin = "sync@example.org";
constexpr const char* kPassword = "secret";

// Takes a single digit: 3 gives the time 10:03:00, while 10 would give the malformed 10:010:00.
// The number also keeps each Message-ID distinct.
std::string letter(int n) {
    return "From: Robot <robot@service.example>\r\nTo: sync@example.org\r\nSubject: Письмо " + std::to_string(n) +
           "\r\nDate: Thu, 05 Mar 2026 10:0" + std::to_string(n) + ":00 +0000\r\nMessage-ID: <sync-" +
           std::to_string(n) +
           "@example.org>\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nТекст письма.\r\n";
}

class AccountSyncOnDovecot : public test::AccountSyncTest {
protected:
    // One server serves the whole suite. Its certificate authority is trusted and its address
    // registered for kLogin before a test runs, so a synchronisation of that mailbox finds the
    // local port.
    static void SetUpTestSuite() {
        server = std::make_unique<test::DovecotServer>(std::vector<test::DovecotServer::User>{{kLogin, kPassword}});
        ASSERT_TRUE(net::add_test_trust_anchor(server->ca_pem()));
        mail::Servers servers;
        servers.imap_host = "127.0.0.1";
        servers.imap_port = server->port();
        servers.smtp_host = "127.0.0.1";
        mail::set_custom_servers(kLogin, servers);
    }
    // Releases the server when the suite ends instead of leaving it to static destruction.
    static void TearDownTestSuite() { server.reset(); }

    // Replaces the source of credentials with one that yields this password. The coroutine reads
    // the password from the stored closure, so the hook must not be replaced while a run is using
    // it.
    void sign_in_with(std::string password) {
        services->fresh_credentials =
            [password](const mail::AccountSummary&) -> boost::asio::awaitable<Result<mail::ImapAuth>> {
            co_return mail::ImapAuth(mail::ImapAuth::Password{password});
        };
    }

    // Fills the inbox over a separate IMAP session. Failures are thrown because the ASSERT macros
    // use a plain return, which a coroutine cannot contain. The count must stay below 10, the
    // limit letter() sets.
    void append_letters(int count) {
        runtime.block_on([count]() -> boost::asio::awaitable<void> {
            // Named: g++ 12 destroys a braced temporary twice when it lives across a co_await.
            mail::ImapAuth auth(mail::ImapAuth::Password{kPassword});
            auto session = co_await mail::imap_open_session("127.0.0.1", server->port(), kLogin, std::move(auth));
            if (!session) throw std::runtime_error(session.error().text());
            for (int n = 1; n <= count; ++n) {
                mail::imap::Command append("APPEND");
                append.string("INBOX").literal(letter(n));
                auto reply = co_await session->client().run(append);
                if (!reply) throw std::runtime_error("APPEND refused");
            }
        }());
    }

    // A failed query gives -1, which cannot be mistaken for an empty mailbox.
    std::int64_t stored_letters(const std::string& id) {
        auto conn = state->store().lock();
        auto n = conn->query_row("SELECT COUNT(*) FROM messages WHERE account_id = ?1", {id},
                                 [](const store::Row& r) { return r.integer(0); });
        return n ? *n : -1;
    }

    static inline std::unique_ptr<test::DovecotServer> server;
};

// The steps build on each other: the refused sign-in is checked against the letters and the status
// left by the clean run.
TEST_F(AccountSyncOnDovecot, ARunStoresTheInboxAndRecordsACleanOutcome) {
    std::string why_not;
    // Without a private keyring the password cannot be stored, so the test is skipped, not failed.
    if (!test::PrivateKeyring::shared(why_not)) GTEST_SKIP() << "нет Secret Service для проверки: " << why_not;
    const std::string id = std::string("custom:") + kLogin;
    add_account(id, kLogin);
    append_letters(3);
    ASSERT_TRUE(secrets::vault_put_credentials(secrets::app_vault(), "account:" + id, secrets::AppPassword{kPassword}));

    auto status = sync_now(id);
    ASSERT_TRUE(status) << status.error().text();
    EXPECT_EQ(stored_letters(id), 3);
    // The clock has not been moved yet, so the run is stamped kStart, with no error text.
    EXPECT_EQ(sync_status(id), (SyncStatus{kStart, std::nullopt}));
    EXPECT_EQ(shell.payloads("accounts-updated"), std::vector<std::string>{"null"});
    const auto progress = shell.payloads("sync-progress");
    ASSERT_FALSE(progress.empty());
    EXPECT_NE(progress.back().find(R"("phase":"done")"), std::string::npos);
    EXPECT_FALSE(shell.payloads("mail-updated").empty());
    // The running mark must be gone after the run.
    EXPECT_FALSE(state->syncing().contains(id));

    // A refused password: one attempt, recorded at once, no retry.
    sign_in_with("wrong");
    // Moving the clock by 60 seconds tells this record apart from the clean run's.
    set_now(kStart + 60);
    auto refused = sync_now(id);
    ASSERT_FALSE(refused);
    EXPECT_EQ(sync_status(id), (SyncStatus{kStart + 60, refused.error().text()}));
    EXPECT_TRUE(recorded_waits().empty());
    EXPECT_FALSE(state->sync_retry_pending().contains(id));
    // A refused sign-in leaves the letters already stored in place.
    EXPECT_EQ(stored_letters(id), 3);

    // Nothing kept in the vault for the mailbox: a refused sign-in as well.
    services->fresh_credentials = nullptr;
    const std::string unknown = "custom:nobody@example.org";
    // This mailbox gets an account but no vault entry, and the hook was cleared above, so nothing
    // can supply a password.
    add_account(unknown, "nobody@example.org");
    auto missing = sync_now(unknown);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), "авторизация: нет сохранённого входа");
    // The time is still kStart + 60 because the clock was not moved again.
    EXPECT_EQ(sync_status(unknown), (SyncStatus{kStart + 60, "авторизация: нет сохранённого входа"}));
    EXPECT_FALSE(state->sync_retry_pending().contains(unknown));
}

}  // namespace
}  // namespace vrk::accounts
