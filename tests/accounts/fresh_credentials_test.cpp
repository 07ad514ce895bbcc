// The sign-in every connection of a mailbox takes: stored credentials as they
// are while the token has more than a minute left, renewed at the provider's
// token endpoint or at the organisation's web version otherwise, written back
// before use, and renewed once when the sync and the watch of a mailbox find
// the token stale at the same moment. Loopback peers only; the vault in memory.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <atomic>

#include "app/accounts/account_sync_services.hpp"
#include "app/accounts/failure_kinds.hpp"
#include "app/accounts/fresh_credentials.hpp"
#include "app/accounts/idle_watchers.hpp"
#include "app/accounts/sign_in_services.hpp"
#include "core/mail/accounts/accounts_list.hpp"
#include "core/net/trust_roots.hpp"
#include "core/time/unix_time.hpp"
#include "platform/credential_store/memory_store.hpp"
#include "tests/accounts/account_sync_fixture.hpp"
#include "tests/commands/scoped_env.hpp"
#include "tests/support/fake_token_endpoint.hpp"
#include "tests/support/fake_web_version.hpp"

namespace vrk::accounts {
namespace {

using secrets::AppPassword;
using secrets::Credentials;
using secrets::Tokens;

constexpr const char* kId = "gmail:boss@gmail.com";
constexpr const char* kGrantForm = "grant_type=refresh_token&refresh_token=refresh-1&client_id=client-1";

class FreshCredentials : public test::AccountSyncTest {
protected:
    FreshCredentials() {
        set_now(time::unix_seconds_now());
        sign_in->vault = &vault;
        sign_in->utc_now = [this] {
            ++clock_reads;
            std::lock_guard lock(mu);
            return now;
        };
        sign_in->token_access.allow_loopback_http = true;
        sign_in->token_endpoints[mail::MailProvider::Gmail] = endpoint.url();
        managed.manage(sign_in);
        env.set("VRK_GMAIL_CLIENT_ID", "client-1").unset("VRK_GMAIL_CLIENT_SECRET");
        auto added = mail::insert_account(state->store(), kId, mail::MailProvider::Gmail, "boss@gmail.com", "", 1);
        EXPECT_TRUE(added) << added.error().text();
    }

    void keep(const Credentials& credentials) {
        ASSERT_TRUE(secrets::vault_put_credentials(vault, std::string("account:") + kId, credentials));
    }
    Credentials kept() {
        auto read = secrets::vault_get_credentials(vault, std::string("account:") + kId);
        EXPECT_TRUE(read && *read);
        return read && *read ? **read : Credentials{};
    }
    mail::AccountSummary account() {
        auto found = mail::find_account(state->store(), kId);
        EXPECT_TRUE(found);
        return found ? *found : mail::AccountSummary{};
    }
    Result<Credentials> fresh() { return runtime.block_on(fresh_credentials(app, account())); }
    std::int64_t clock() {
        std::lock_guard lock(mu);
        return now;
    }

    test::ScopedEnv env;
    std::shared_ptr<platform::MemoryCredentialStore> credential_store =
        std::make_shared<platform::MemoryCredentialStore>();
    secrets::Vault vault{credential_store};
    test::FakeTokenEndpoint endpoint{200, R"({"access_token":"access-2","expires_in":3600})"};
    std::shared_ptr<SignInServices> sign_in = std::make_shared<SignInServices>();
    std::atomic<int> clock_reads{0};
};

TEST_F(FreshCredentials, TokensWithMoreThanAMinuteLeftAreUsedAsTheyAre) {
    const Tokens lasting{"access-1", "refresh-1", clock() + 61};
    keep(lasting);
    auto used = fresh();
    ASSERT_TRUE(used) << used.error().text();
    EXPECT_EQ(*used, Credentials(lasting));
    EXPECT_TRUE(endpoint.forms().empty());

    // A minute left: renewed, and the provider's answer without a refresh
    // token keeps the one the mailbox has.
    keep(Tokens{"access-1", "refresh-1", clock() + 60});
    const std::int64_t asked_at = time::unix_seconds_now();
    auto renewed = fresh();
    ASSERT_TRUE(renewed) << renewed.error().text();
    EXPECT_EQ(endpoint.forms(), std::vector<std::string>{kGrantForm});
    const auto& tokens = std::get<Tokens>(*renewed);
    EXPECT_EQ(tokens.access_token, "access-2");
    EXPECT_EQ(tokens.refresh_token, "refresh-1");
    EXPECT_GE(tokens.expires_at, asked_at + 3600);
    EXPECT_LE(tokens.expires_at, time::unix_seconds_now() + 3600);
    EXPECT_EQ(kept(), *renewed);
}

TEST_F(FreshCredentials, PasswordsPassAndWhatIsMissingIsNamed) {
    auto nothing = fresh();
    ASSERT_FALSE(nothing);
    EXPECT_EQ(nothing.error().text(), "авторизация: нет сохранённого входа");
    EXPECT_TRUE(is_auth_failure(nothing.error().text()));

    // A password never goes to any token service, whatever the mailbox's route says.
    ASSERT_TRUE(state->store().set_setting(std::string("oauth_via:") + kId, "https://web.example.org"));
    keep(AppPassword{"pass word"});
    auto password = fresh();
    ASSERT_TRUE(password);
    EXPECT_EQ(*password, Credentials(AppPassword{"pass word"}));

    // An empty route is the provider's own; the client id is asked for first.
    ASSERT_TRUE(state->store().set_setting(std::string("oauth_via:") + kId, ""));
    const Tokens stale{"access-1", std::nullopt, clock() - 5};
    keep(stale);
    struct Case {
        bool client_id;
        std::string text;
    };
    for (const Case& c : {Case{false, "авторизация: нет client_id"},
                          Case{true, "авторизация: нет refresh_token — нужен повторный вход"}}) {
        if (c.client_id) env.set("VRK_GMAIL_CLIENT_ID", "client-1");
        else env.unset("VRK_GMAIL_CLIENT_ID");
        auto refused = fresh();
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().text(), c.text);
        EXPECT_EQ(kept(), Credentials(stale));
    }
    EXPECT_TRUE(endpoint.forms().empty());

    // A revoked grant: the provider's words, the stored tokens untouched, a refused sign-in.
    test::FakeTokenEndpoint revoked(400, R"({"error":"invalid_grant"})");
    sign_in->token_endpoints[mail::MailProvider::Gmail] = revoked.url();
    keep(Tokens{"access-1", "refresh-1", clock() - 5});
    auto refused = fresh();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), R"(авторизация: обмен кода: {"error":"invalid_grant"})");
    EXPECT_TRUE(is_auth_failure(refused.error().text()));
    EXPECT_EQ(kept(), Credentials(Tokens{"access-1", "refresh-1", clock() - 5}));
}

TEST_F(FreshCredentials, AMailboxSignedInThroughTheWebVersionRenewsThereOverHttpsOnly) {
    test::FakeWebVersion web;
    ASSERT_TRUE(net::add_test_trust_anchor(web.ca_pem()));
    const std::string port = std::to_string(web.port());
    // Everything else the lookups might try goes to a closed loopback port.
    sign_in->web_version.web.connect_to = {"web.example.org:443:127.0.0.1:" + port, "::127.0.0.1:9"};
    ASSERT_TRUE(state->store().set_setting(std::string("oauth_via:") + kId, "https://web.example.org/"));

    keep(Tokens{"access-1", std::nullopt, clock() + 10});
    auto outdated = fresh();
    ASSERT_FALSE(outdated);
    EXPECT_EQ(outdated.error().text(), "авторизация: вход через Яндекс устарел — подключите ящик заново");

    keep(Tokens{"access-1", "refresh-1", clock() + 10});
    auto renewed = fresh();
    ASSERT_TRUE(renewed) << renewed.error().text();
    EXPECT_EQ(web.bodies_of("yandex/app/refresh"), std::vector<std::string>{R"({"refresh_token":"refresh-1"})"});
    const auto& tokens = std::get<Tokens>(*renewed);
    EXPECT_EQ(tokens.access_token, "web-access-1");
    EXPECT_EQ(tokens.refresh_token, "web-refresh-1");
    EXPECT_EQ(tokens.expires_at, clock() + 3600);
    EXPECT_EQ(kept(), *renewed);
    EXPECT_TRUE(endpoint.forms().empty());

    // Tokens travel both ways: a plain-http web version is never asked.
    ASSERT_TRUE(state->store().set_setting(std::string("oauth_via:") + kId, "http://web.example.org"));
    keep(Tokens{"access-1", "refresh-1", clock() + 10});
    auto refused = fresh();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(),
              "авторизация: веб-версия «Ворны» недоступна: адрес не принят (нужен https): "
              "http://web.example.org/api/yandex/app/refresh");
    EXPECT_EQ(web.api_calls().size(), 1u);
    EXPECT_EQ(kept(), Credentials(Tokens{"access-1", "refresh-1", clock() + 10}));
}

// The provider rotates refresh tokens: the second renewal of the same stale
// tokens would send a revoked one. The sync's and the watch's sign-ins of one
// mailbox, started together, make one request and both sign in with its token.
TEST_F(FreshCredentials, TheSyncAndTheWatchOfAStaleMailboxRenewOnce) {
    test::FakeTokenEndpoint rotating(200, R"({"access_token":"access-2","refresh_token":"refresh-2","expires_in":3600})");
    sign_in->token_endpoints[mail::MailProvider::Gmail] = rotating.url();
    keep(Tokens{"access-1", "refresh-1", clock() + 30});
    rotating.hold_answers();

    std::mutex seen_mu;
    std::vector<std::string> signed_in_with;
    auto note = [&](const Result<mail::ImapAuth>& auth) {
        std::lock_guard lock(seen_mu);
        signed_in_with.push_back(auth ? std::get<mail::ImapAuth::Bearer>(auth->form).access_token
                                      : auth.error().text());
    };
    services->run = [&](const shell::AppHandle& a, shell::AppState&, const std::string& id,
                        events::SyncStopCheck) -> boost::asio::awaitable<Result<sync::FolderSyncResult>> {
        auto found = co_await a.runtime().run_blocking([&] { return mail::find_account(state->store(), id); });
        if (!found) co_return std::move(found).error();
        note(co_await account_sync_services(a).sign_in(a, *found));
        co_return sync::FolderSyncResult{};
    };
    auto synced = boost::asio::co_spawn(
        runtime.executor(),
        [&]() -> boost::asio::awaitable<bool> { co_return (co_await sync_account_now(app, *state, kId)).ok(); },
        boost::asio::use_future);
    auto watch = app_idle_watch_hooks(app, *state, kId);
    auto watched = boost::asio::co_spawn(
        runtime.executor(),
        [&]() -> boost::asio::awaitable<void> { note(co_await watch.fresh_credentials(account())); },
        boost::asio::use_future);

    // The first renewal waits at the endpoint; the other sign-in has found the
    // same tokens stale (its clock read) before the answer is let go.
    rotating.wait_for_forms(1);
    while (clock_reads < 3) std::this_thread::yield();
    rotating.release_answers();
    EXPECT_TRUE(synced.get());
    watched.get();

    EXPECT_EQ(rotating.forms(), std::vector<std::string>{kGrantForm});
    EXPECT_EQ(signed_in_with, (std::vector<std::string>{"access-2", "access-2"}));
    EXPECT_EQ(std::get<Tokens>(kept()).refresh_token, "refresh-2");
}

}  // namespace
}  // namespace vrk::accounts
