// Adding a mailbox by OAuth from end to end against the fake provider: a
// "browser" thread that comes back to the loopback listener and a token
// endpoint on 127.0.0.1. Then the account row, the tokens in the vault and the
// mailbox's background work; a refusal on the way stores nothing.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/accounts/account_sync_services.hpp"
#include "app/accounts/idle_watchers.hpp"
#include "app/accounts/oauth_sign_in.hpp"
#include "app/secrets/credentials.hpp"
#include "core/mail/oauth/redirect_listener.hpp"
#include "platform/credential_store/memory_store.hpp"
#include "tests/accounts/account_sync_fixture.hpp"
#include "tests/commands/scoped_env.hpp"
#include "tests/support/fake_token_endpoint.hpp"

namespace vrk::accounts {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// Runs oauth_sign_in against a token endpoint on loopback and checks what it leaves in the
// accounts table, the vault and the lists kept by the hooks. The link hook plays the browser: it
// reads the redirect port and the state out of the authorization URL and starts a thread that
// requests the callback, while the test thread waits in block_on for the sign-in to end. Hooks
// append to the fixture's lists under one mutex, and the tests read copies taken under the same
// mutex. The last test clears the watch and synchronisation hooks, so that the application's own
// services do that work.
constexpr const char* kTokenAnswer = R"({"access_token":"fresh","expires_in":3600,"refresh_token":"rt"})";

// One GET to the redirect listener, as the browser sends it.
void browse(std::uint16_t port, const std::string& target) {
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    // The empty line ends the request headers. The write is synchronous, so the temporary string
    // behind the buffer lives until the last byte is sent.
    asio::write(socket, asio::buffer("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    std::string answer;
    boost::system::error_code ignored;
    // Reads until the listener closes the connection. Asio reports that end as an error, so the
    // code is dropped; the wait keeps the socket open until the listener has replied.
    asio::read(socket, asio::dynamic_buffer(answer), ignored);
}

struct AccountRow {
    std::string provider;
    std::string email;
    std::string label;
    // Compares all three fields, so one comparison of two row lists checks their number, order and
    // contents together.
    bool operator==(const AccountRow&) const = default;
};

class OAuthSignIn : public ::testing::Test {
protected:
    OAuthSignIn() {
        auto opened = store::Store::open_file((temp.path() / "vrk.sqlite").string(), mail::store_open_hooks());
        // Thrown because ASSERT macros return from the function and cannot be used in a
        // constructor; GoogleTest reports the exception as a failure of the test.
        if (!opened) throw std::runtime_error(opened.error().text());
        state = std::make_shared<shell::AppState>(std::make_shared<store::Store>(std::move(*opened)));
        managed.manage(state);
        // The client id is taken from the environment. The secret is unset so that a value on the
        // developer's machine cannot reach the token form, which the first test expects to carry
        // no client_secret.
        env.set("VRK_GMAIL_CLIENT_ID", "client-1").unset("VRK_GMAIL_CLIENT_SECRET");
    }
    ~OAuthSignIn() override {
        // Destroying a joinable std::thread ends the process. The destructor's body runs before
        // any member is destroyed, so the runtime is still there while the browser thread
        // finishes.
        if (browser.joinable()) browser.join();
    }

    // The hooks of a sign-in whose browser, once the consent page is
    // "opened", comes back with `callback` (the state is appended to it).
    OAuthSignInHooks hooks(const test::FakeTokenEndpoint& tokens, std::string callback = "/callback?code=the+code") {
        OAuthSignInHooks h;
        h.authorize.endpoints = mail::OAuthEndpoints{"https://accounts.example.test/auth", tokens.url(), "mail"};
        h.authorize.token_access.allow_loopback_http = true;
        // The callback is captured by copy because the hook runs after this function has returned.
        // The fixture is captured by pointer and has to outlive the sign-in, which block_on
        // ensures.
        h.authorize.open_link = [this, callback](const std::string& url) -> std::optional<std::string> {
            note(opened, url);
            const auto query = mail::query_parameters(url);
            const std::string redirect = query.at("redirect_uri");
            const auto port = static_cast<std::uint16_t>(std::stoi(redirect.substr(redirect.rfind(':') + 1)));
            // A fixture can sign in more than once, and assigning to a std::thread that is still
            // joinable ends the process, so the previous browser is joined first.
            if (browser.joinable()) browser.join();
            // The state is sent back as it stood in the URL. It can be appended with "&" because
            // every callback used here already has a query, as in /callback?code=c&state=... The
            // request runs on its own thread, so the hook returns without waiting for the
            // listener's reply.
            browser = std::thread([port, target = callback + "&state=" + query.at("state")] { browse(port, target); });
            return std::nullopt;
        };
        // Accepts any login at once, so no mail server is needed to confirm the new token.
        h.authorize.verify_login = [](std::string, std::string) -> asio::awaitable<Status> { co_return Status{}; };
        h.vault = &vault;
        h.start_watch = [this](const std::string& id) { note(watched, id); };
        h.start_sync = [this](const std::string& id) { note(synced, id); };
        h.spawn_chat_connect = [this](const std::string& id) { note(chats, id); };
        return h;
    }

    Result<std::string> sign_in(std::string email, std::string label, OAuthSignInHooks h) {
        // Holds the test thread until the coroutine has finished, so the rows, tokens and hook
        // lists can be read right after the call.
        return runtime.block_on(oauth_sign_in(app, *state, mail::MailProvider::Gmail, std::move(email),
                                              std::move(label), std::move(h)));
    }

    std::vector<AccountRow> accounts() {
        auto conn = state->store().lock();
        auto rows = conn->query_rows("SELECT provider, email, label FROM accounts ORDER BY id", {},
                                     [](const store::Row& r) { return AccountRow{r.text(0), r.text(1), r.text(2)}; });
        // A failed query is recorded as a test failure and yields an empty list, so the caller
        // carries on instead of reading an absent value.
        EXPECT_TRUE(rows) << rows.error().text();
        return rows ? *rows : std::vector<AccountRow>{};
    }
    std::optional<secrets::Credentials> stored_credentials(const std::string& id) {
        // Vault entries are keyed by "account:" and the account id. An absent entry is a
        // successful read holding nullopt; a read error is reported as a failure of its own.
        auto got = secrets::vault_get_credentials(vault, "account:" + id);
        EXPECT_TRUE(got) << got.error().text();
        return got ? *got : std::nullopt;
    }
    std::vector<std::string> seen(const std::vector<std::string>& list) {
        std::lock_guard lock(mu);
        // The copy is made before the lock is released, so a hook on a worker thread cannot change
        // the list halfway through.
        return list;
    }
    void note(std::vector<std::string>& list, const std::string& value) {
        std::lock_guard lock(mu);
        list.push_back(value);
    }

    // Members are destroyed from the last to the first, so the folder with the database file goes
    // after the state and the managed states that hold the store.
    test::TempDir temp;
    test::ScopedEnv env;
    std::shared_ptr<shell::AppState> state;
    secrets::Vault vault{std::make_shared<platform::MemoryCredentialStore>()};
    std::mutex mu;
    std::vector<std::string> opened, watched, synced, chats;
    std::thread browser;
    // Declared after what the tasks use, so it stops them first.
    test::WaitingShell shell;
    shell::ManagedStates managed;
    shell::Runtime runtime{shell::RuntimeOptions{.workers = 2, .blocking_threads = 2}};
    shell::AppHandle app{runtime, managed, shell};
};

TEST_F(OAuthSignIn, StoresTheMailboxAndStartsItsWorkAndASecondSignInUpdatesIt) {
    test::FakeTokenEndpoint tokens(200, kTokenAnswer);
    // The outer spaces of address and label are dropped. The id takes the address in lower case,
    // while the row keeps the letters as typed.
    auto id = sign_in("  Ivan.Petrov@Gmail.com ", " Работа ", hooks(tokens));
    ASSERT_TRUE(id) << id.error().text();
    EXPECT_EQ(*id, "gmail:ivan.petrov@gmail.com");
    EXPECT_EQ(accounts(), (std::vector<AccountRow>{{"gmail", "Ivan.Petrov@Gmail.com", "Работа"}}));
    const auto credentials = stored_credentials(*id);
    ASSERT_TRUE(credentials);
    const auto* stored = std::get_if<secrets::Tokens>(&*credentials);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->access_token, "fresh");
    EXPECT_EQ(stored->refresh_token, "rt");

    // The client id of the environment, no secret; the watch, the first
    // synchronisation and the chats started once each; no event.
    const auto forms = tokens.forms();
    ASSERT_EQ(forms.size(), 1u);
    // The ampersands on both sides pin the whole value: "client_id=client-12" would not match.
    EXPECT_NE(forms[0].find("&client_id=client-1&"), std::string::npos) << forms[0];
    EXPECT_EQ(forms[0].find("client_secret"), std::string::npos);
    const std::vector<std::string> once{*id};
    EXPECT_EQ(seen(watched), once);
    EXPECT_EQ(seen(synced), once);
    EXPECT_EQ(seen(chats), once);
    EXPECT_TRUE(shell.events().empty());

    // This address differs from the first only in case, so it gives the same id and updates the
    // one row. The answer has no refresh token, and the earlier "rt" must not survive: the stored
    // tokens are replaced as a whole, not merged.
    test::FakeTokenEndpoint renewed(200, R"({"access_token":"second"})");
    auto again = sign_in("IVAN.PETROV@gmail.com", "Личный ", hooks(renewed));
    ASSERT_TRUE(again) << again.error().text();
    EXPECT_EQ(*again, *id);
    EXPECT_EQ(accounts(), (std::vector<AccountRow>{{"gmail", "IVAN.PETROV@gmail.com", "Личный"}}));
    const auto overwritten = stored_credentials(*id);
    ASSERT_TRUE(overwritten);
    EXPECT_EQ(std::get<secrets::Tokens>(*overwritten).access_token, "second");
    EXPECT_EQ(std::get<secrets::Tokens>(*overwritten).refresh_token, std::nullopt);
}

TEST_F(OAuthSignIn, ARefusalBeforeTheTokensStoresAndStartsNothing) {
    // All cases share one fixture and one store, so each has to leave them as it found them. The
    // organisation allows only ostrel.ru beside the work mailbox, which makes gmail.com an outside
    // address.
    auto space = secrets::OrgSession{};
    space.account_id = "work";
    space.access = "space";
    space.org = "Острел";
    space.external_boxes = false;
    space.domains = {"ostrel.ru"};

    struct Case {
        std::string name;
        bool policy;
        bool client_id;
        std::string callback;
        std::string error;
    };
    const Case cases[] = {
        {"organisation", true, true, "/callback?code=c",
         "авторизация: в «Острел» рядом с рабочим ящиком подключаются только ящики доменов: ostrel.ru — так решил "
         "администратор пространства"},
        {"provider", false, true, "/callback?error=access_denied", "авторизация: провайдер отклонил вход: access_denied"},
        {"client id", false, false, "/callback?code=c", "авторизация: не задан client_id для gmail"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.policy) state->put_organisation("work", space);
        if (!c.client_id) env.unset("VRK_GMAIL_CLIENT_ID");
        test::FakeTokenEndpoint tokens(200, kTokenAnswer);
        auto id = sign_in("ivan@gmail.com", "Личный", hooks(tokens, c.callback));
        ASSERT_FALSE(id);
        EXPECT_EQ(id.error().text(), c.error);
        // No form means that the code was never exchanged, although two of the three callbacks do
        // offer one.
        EXPECT_TRUE(tokens.forms().empty());
        EXPECT_TRUE(accounts().empty());
        EXPECT_EQ(stored_credentials("gmail:ivan@gmail.com"), std::nullopt);
        EXPECT_TRUE(seen(watched).empty() && seen(synced).empty() && seen(chats).empty());
        if (c.policy) {
            // The list of opened links is not cleared between cases, so this check relies on the
            // organisation case coming first.
            EXPECT_TRUE(seen(opened).empty()) << "the browser is not asked before the policy";
            // Lifts the restriction for the cases that follow; otherwise they would stop at the
            // policy and never reach their own refusal.
            space.external_boxes = true;
            state->put_organisation("work", space);
        }
        env.set("VRK_GMAIL_CLIENT_ID", "client-1");
    }
}

TEST_F(OAuthSignIn, StartsTheApplicationsWatchAndSynchronisation) {
    // The first synchronisation's run and the watch's sign-in are the test's:
    // no connection leaves the machine.
    auto services = std::make_shared<AccountSyncServices>();
    services->run = [this](const shell::AppHandle&, shell::AppState&, const std::string& id,
                           events::SyncStopCheck) -> asio::awaitable<Result<sync::FolderSyncResult>> {
        note(synced, id);
        co_return sync::FolderSyncResult{};
    };
    services->fresh_credentials = [](const mail::AccountSummary&) -> asio::awaitable<Result<mail::ImapAuth>> {
        co_return CoreError::auth("вход не нужен");
    };
    managed.manage(services);

    test::FakeTokenEndpoint tokens(200, kTokenAnswer);
    auto h = hooks(tokens);
    // With these two hooks empty the sign-in turns to the application's own watch and
    // synchronisation, which use the services registered above. They therefore have to be managed
    // before the sign-in starts.
    h.start_watch = nullptr;
    h.start_sync = nullptr;
    auto id = sign_in("ivan@gmail.com", "Личный", std::move(h));
    ASSERT_TRUE(id) << id.error().text();

    auto watcher = idle_watcher_of(*state, *id);
    ASSERT_NE(watcher, nullptr);
    // The synchronisation runs in the background and may still be going when sign_in returns, so
    // its event is awaited before the list is read.
    shell.wait_for("accounts-updated", 1);
    EXPECT_EQ(seen(synced), std::vector<std::string>{*id});

    // The watcher ends on a worker thread some time after the stop. The lookup is expected to give
    // null only once it has finished, hence the loop.
    watcher->stop();
    while (!watcher->finished()) std::this_thread::yield();
    EXPECT_EQ(idle_watcher_of(*state, *id), nullptr);
}

}  // namespace
}  // namespace vrk::accounts
