// Connecting a Yandex mailbox through the organisation's web version, a fake
// of its own on loopback HTTPS reached under its names: the service found
// from an organisation connection names the web version, the browser goes
// round through Yandex to the loopback listener, and the one-time key buys the
// address and tokens. What is stored, what is refused, and that plain http is
// never spoken to.
#include <gtest/gtest.h>

#include "app/accounts/sign_in_services.hpp"
#include "app/accounts/yandex_web_sign_in.hpp"
#include "app/secrets/credentials.hpp"
#include "app/accounts/mailbox_start.hpp"
#include "core/json/strict_parse.hpp"
#include "core/mail/accounts/accounts_list.hpp"
#include "core/net/trust_roots.hpp"
#include "platform/credential_store/memory_store.hpp"
#include "tests/accounts/account_sync_fixture.hpp"
#include "tests/support/dns_responder.hpp"
#include "tests/support/fake_web_version.hpp"

namespace vrk::accounts {
namespace {

class YandexWebSignIn : public test::AccountSyncTest {
protected:
    YandexWebSignIn() {
        // The fake serves HTTPS under a CA of its own, so without this anchor the TLS handshakes
        // with it would fail. EXPECT, because gtest's fatal assertions cannot be used in a
        // constructor.
        EXPECT_TRUE(net::add_test_trust_anchor(web.ca_pem()));
        const std::string port = std::to_string(web.port());
        // Only the organisation's names reach the fake; any other address the
        // lookups try goes to a closed loopback port.
        const std::vector<std::string> routes = {"org.example.org:443:127.0.0.1:" + port,
                                                 "web.example.org:443:127.0.0.1:" + port, "::127.0.0.1:9"};
        // The entries follow curl's connect-to form, host:port:target:port, where empty first
        // halves match anything. That is why the catch-all stands last: placed earlier, it would
        // also take the organisation's names.
        sign_in->web_version.web.connect_to = routes;
        sign_in->discovery.lookup.web.connect_to = routes;
        sign_in->discovery.lookup.resolver.servers = {{"127.0.0.1", dns.port()}};
        // With no DoH endpoint left, the lookup has just the loopback responder to ask.
        sign_in->discovery.lookup.doh_endpoints.clear();
        sign_in->vault = &vault;
        // The sign-in reads the fixture's clock, which lets the first test expect a token expiry
        // of exactly now + 3600.
        sign_in->utc_now = [this] {
            std::lock_guard lock(mu);
            return now;
        };
        // Stands in for the IMAP login. The attempt is noted before imap_closed is looked at, so
        // refused logins are listed too. std::get throws unless the sign-in passes a bearer token.
        sign_in->verify_login = [this](mail::MailProvider, std::string address,
                                       mail::ImapAuth auth) -> boost::asio::awaitable<Status> {
            const auto token = std::get<mail::ImapAuth::Bearer>(auth.form).access_token;
            logins.push_back(address + " " + token);
            if (imap_closed) co_return CoreError::imap("[AUTHENTICATIONFAILED] IMAP is disabled");
            co_return Status{};
        };
        sign_in->start_mailbox = [this](const std::string& id) { started.push_back(id); };
        // The services stay shared with the fixture: the last test shortens browser_wait through
        // the same pointer after this call.
        managed.manage(sign_in);
        // The address is noted even when the browser is told not to return, which keeps "was
        // opened" apart from "came back".
        shell.browser = [this](const std::string& url) {
            opened.push_back(url);
            if (browser_returns) web.open_in_browser(url);
        };
        secrets::OrgSession session;
        // The blanks and the closing slash are part of the input: the first test passes only if
        // the sign-in copes with them.
        session.service = " https://org.example.org/ ";
        state->put_organisation("custom:boss@firm.example", session);
    }

    Result<std::string> connect(std::string email, std::string label) {
        return runtime.block_on(yandex_web_sign_in(app, *state, std::move(email), std::move(label)));
    }
    // A missing key and a failed read both give nullopt, but the failed read also fails the test.
    std::optional<std::string> setting(const std::string& key) {
        auto value = state->store().get_setting(key);
        EXPECT_TRUE(value);
        return value ? *value : std::nullopt;
    }
    std::size_t accounts() {
        auto list = mail::list_accounts(state->store());
        return list ? list->size() : 0;
    }

    test::DnsResponder dns;
    test::FakeWebVersion web;
    secrets::Vault vault{std::make_shared<platform::MemoryCredentialStore>()};
    std::shared_ptr<SignInServices> sign_in = std::make_shared<SignInServices>();
    std::vector<std::string> logins, started, opened;
    bool imap_closed = false;
    bool browser_returns = true;
};

TEST_F(YandexWebSignIn, TheMailboxIsStoredWithTheWebVersionThatSignedItIn) {
    // Blanks and capitals in the typed address must not reach the account id or the start request.
    auto id = connect(" Anna@Yandex.RU ", "Яндекс");
    ASSERT_TRUE(id) << id.error().text();
    EXPECT_EQ(*id, "yandex:anna@yandex.ru");

    auto started_with = json::parse_strict(web.bodies_of("yandex/app/start").at(0));
    ASSERT_TRUE(started_with);
    EXPECT_EQ((*started_with)["email"], "anna@yandex.ru");
    EXPECT_EQ((*started_with)["state"].get<std::string>().size(), 22u);
    EXPECT_EQ(opened, std::vector<std::string>{
                          "https://oauth.yandex.ru/authorize?response_type=code&client_id=web&state=start-1"});
    // The finish request pairs the id given at the start with the key the browser brought back;
    // the one-element list also proves it was sent once.
    EXPECT_EQ(web.bodies_of("yandex/app/finish"), std::vector<std::string>{R"({"id":"start-1","k":"key-1"})"});
    EXPECT_EQ(logins, std::vector<std::string>{"anna@yandex.ru web-access-1"});

    auto kept = secrets::vault_get_credentials(vault, "account:yandex:anna@yandex.ru");
    ASSERT_TRUE(kept && *kept);
    EXPECT_EQ(**kept, secrets::Credentials(secrets::Tokens{"web-access-1", "refresh-1", now + 3600}));
    // What is kept is the web version's own address, not that of the organisation service that
    // named it.
    EXPECT_EQ(setting("oauth_via:yandex:anna@yandex.ru"), "https://web.example.org");
    EXPECT_EQ(shell.payloads("accounts-updated"), std::vector<std::string>{"null"});
    EXPECT_EQ(started, std::vector<std::string>{"yandex:anna@yandex.ru"});
    EXPECT_EQ(shell.brought_to_front, 1);

    // Connected again: new tokens, the label the user gave first stays.
    web.set_refresh_token("refresh-2");
    // With no address typed there is nothing to compare, and the account is the one Yandex
    // reports. That gives the same id as before, so the entry is renewed rather than doubled.
    auto again = connect("", "Другое имя");
    ASSERT_TRUE(again) << again.error().text();
    auto account = mail::find_account(state->store(), *again);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->label, "Яндекс");
    EXPECT_EQ(std::get<secrets::Tokens>(**secrets::vault_get_credentials(vault, "account:" + *again)).refresh_token,
              "refresh-2");
    EXPECT_EQ(accounts(), 1u);
}

TEST_F(YandexWebSignIn, ARefusedSignInStoresNothing) {
    struct Case {
        std::string typed;
        bool refuse_consent;
        bool imap_closed;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"boss@yandex.ru", false, false,
         "авторизация: в Яндексе вы вошли как anna@yandex.ru, а подключали boss@yandex.ru"},
        // A refusal at Yandex comes back without a key; the web version says what happened.
        {"", true, false, "авторизация: вход через Яндекс не подтверждён"},
        {"anna@yandex.ru", false, true, "авторизация: " + std::string(kYandexImapAdvice)},
    };
    // The cases share one fixture, so both switches are set afresh on every turn. The checks look
    // under anna's id even when boss was typed, since anna is who signs in at Yandex.
    for (const auto& c : cases) {
        web.refuse_consent(c.refuse_consent);
        imap_closed = c.imap_closed;
        auto refused = connect(c.typed, "");
        ASSERT_FALSE(refused) << c.text;
        EXPECT_EQ(refused.error().text(), c.text);
        EXPECT_EQ(accounts(), 0u) << c.text;
        auto kept = secrets::vault_get_credentials(vault, "account:yandex:anna@yandex.ru");
        EXPECT_TRUE(kept && !*kept);
        EXPECT_EQ(setting("oauth_via:yandex:anna@yandex.ru"), std::nullopt);
    }
    EXPECT_TRUE(started.empty());
    EXPECT_TRUE(shell.events().empty());
}

TEST_F(YandexWebSignIn, APlainHttpWebVersionIsNeverAskedAndASilentBrowserTimesOut) {
    const std::string not_found =
        "авторизация: вход через Яндекс идёт через веб-версию «Ворны» вашей организации, а её адрес не найден — "
        "подключите ящик паролем приложения";
    web.set_web_address("http://web.example.org");
    auto refused = connect("anna@yandex.ru", "");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), not_found);
    EXPECT_TRUE(web.api_calls().empty());
    EXPECT_TRUE(opened.empty());

    // A plain-http organisation service is not probed either.
    web.set_web_address("https://web.example.org");
    secrets::OrgSession plain;
    plain.service = "http://org.example.org";
    // Same key as in the constructor, so this session takes the place of the https one; otherwise
    // the old service would still be found.
    state->put_organisation("custom:boss@firm.example", plain);
    EXPECT_EQ(connect("anna@yandex.ru", "").error().text(), not_found);
    // The count covers both connects so far: the first asked the organisation service once and got
    // a plain-http address, the second sent nothing.
    EXPECT_EQ(web.requests().size(), 1u);

    // The browser never comes back: the wait ends at its limit.
    secrets::OrgSession secure;
    secure.service = "https://org.example.org";
    state->put_organisation("custom:boss@firm.example", secure);
    browser_returns = false;
    // Only the wait is shortened. The message still speaks of 5 minutes, because its text does not
    // follow this value.
    sign_in->browser_wait = std::chrono::milliseconds(50);
    auto silent = connect("anna@yandex.ru", "");
    ASSERT_FALSE(silent);
    EXPECT_EQ(silent.error().text(), "авторизация: вход через Яндекс не завершён за 5 минут — попробуйте ещё раз");
    // A start without a finish: no key came back to trade. The list spans the whole test, so it
    // also shows that the two refusals above made no API call.
    EXPECT_EQ(web.api_calls(), std::vector<std::string>{"yandex/app/start"});
    EXPECT_EQ(accounts(), 0u);
}

}  // namespace
}  // namespace vrk::accounts
