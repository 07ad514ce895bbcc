// Connecting a mail account to its calendars against a real Radicale: what is
// kept (the password without spaces in the vault, the link and its calendars
// in the store, the user's switches across a reconnection), what the user reads
// when it fails with nothing kept, and the one log line of the discovery that
// follows a password sign-in.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/accounts/sign_in_services.hpp"
#include "app/commands/calendar_discovery.hpp"
#include "app/letters/letter_sending.hpp"
#include "core/calendar/caldav/dav_client.hpp"
#include "core/json/writer.hpp"
#include "core/mail/accounts/accounts.hpp"
#include "platform/credential_store/memory_store.hpp"
#include "tests/caldav/dav_runs.hpp"
#include "tests/commands/fake_shell.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/radicale.hpp"
#include "tests/support/temp_dir.hpp"

namespace vrk::commands {
namespace {

using calendar::caldav::CalDavAccount;
using test::RadicaleServer;

constexpr const char* kAnna = "custom:anna@example.org";
constexpr const char* kGmail = "gmail:anna@gmail.com";
constexpr std::int64_t kSynced = 1'900'000'000;  // the clock of the first sync

class CalendarConnect : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        server_ =
            new RadicaleServer(std::vector<RadicaleServer::User>{{"anna@example.org", "secret"}});
        auto client = calendar::caldav::dav_http_client(server_->url(), "anna@example.org", "secret");
        ASSERT_TRUE(client.ok());
        for (const char* name : {"work", "home"})
            ASSERT_EQ(test::dav_status(*client, "MKCALENDAR", "/anna@example.org/" + std::string(name) + "/"), 201)
                << server_->log();
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override {
        auto opened = store::Store::open_file((dir_ / "vrk.sqlite").string());
        ASSERT_TRUE(opened.ok()) << opened.error().text();
        state_ =
            std::make_shared<shell::AppState>(std::make_shared<store::Store>(std::move(*opened)));
        ASSERT_TRUE(mail::insert_account(store(), kAnna, mail::MailProvider::Custom,
                                         "anna@example.org", "Анна")
                        .ok());
        ASSERT_TRUE(mail::insert_account(store(), kGmail, mail::MailProvider::Gmail,
                                         "anna@gmail.com", "Gmail")
                        .ok());
        // The first sync reads the password the connection kept.
        sign_in_->vault = &vault_;
        managed_.manage(sign_in_);
        sending_->utc_now = [] { return kSynced; };
        managed_.manage(sending_);
    }

    store::Store& store() { return state_->store(); }

    Result<CalDavAccount> connect(const std::string& id, const std::string& password,
                                  std::optional<std::string> url) {
        return runtime_.block_on(
            caldav_discover(app_, *state_, vault_, id, password, std::move(url)));
    }

    std::int64_t count(const std::string& sql) {
        auto conn = store().lock();
        return *conn->query_row(sql, {}, [](const store::Row& r) { return r.integer(0); });
    }

    static RadicaleServer* server_;
    test::TempDir dir_;
    std::shared_ptr<shell::AppState> state_;
    secrets::Vault vault_{std::make_shared<platform::MemoryCredentialStore>()};
    std::shared_ptr<accounts::SignInServices> sign_in_ = std::make_shared<accounts::SignInServices>();
    std::shared_ptr<letters::SendingServices> sending_ = std::make_shared<letters::SendingServices>();
    shell::Runtime runtime_{shell::RuntimeOptions{.workers = 2, .blocking_threads = 2}};
    shell::ManagedStates managed_;
    test::FakeShell shell_;
    shell::AppHandle app_{runtime_, managed_, shell_};
};
RadicaleServer* CalendarConnect::server_ = nullptr;

TEST_F(CalendarConnect, KeepsThePasswordTheLinkAndTheUsersSwitches) {
    const std::string url = server_->url() + "/";
    auto first = connect(kAnna, " sec ret\u00A0", url);
    ASSERT_TRUE(first.ok()) << first.error().text() << "\n" << server_->log();
    EXPECT_EQ(*secrets::vault_get_string(vault_, std::string("caldav:") + kAnna), "secret");
    ASSERT_EQ(first->calendars.size(), 2u);
    EXPECT_TRUE(first->calendars[0].is_default);
    EXPECT_FALSE(first->calendars[1].is_default);
    const std::string default_href = first->calendars[0].href;
    const std::string other_href = first->calendars[1].href;
    // Radicale names a calendar without a display name after its path.
    auto name_of = [](const std::string& href) {
        return "anna@example.org" + href.substr(19, href.size() - 20);
    };
    EXPECT_EQ(
        json::to_json_text(*first),
        R"({"accountId":"custom:anna@example.org","url":")" + url +
            R"(","username":"anna@example.org","enabled":true,"lastSync":)" + std::to_string(kSynced) +
            R"(,"status":"","calendars":[)"
            R"({"href":")" +
            default_href + R"(","name":")" + name_of(default_href) +
            R"(","color":"","enabled":true,"isDefault":true},{"href":")" + other_href +
            R"(","name":")" + name_of(other_href) +
            R"(","color":"","enabled":true,"isDefault":false}]})");

    // The user moves the default, switches a calendar off; a sync failed since.
    {
        auto conn = store().lock();
        ASSERT_TRUE(
            conn->execute(
                    "UPDATE caldav_calendars SET is_default = (href = ?1), enabled = (href <> ?1)",
                    {other_href})
                .ok());
        ASSERT_TRUE(
            conn->execute("UPDATE caldav SET status = 'сбой', last_sync = 77, enabled = 0").ok());
    }
    auto again = connect(kAnna, "secret", server_->url());
    ASSERT_TRUE(again.ok()) << again.error().text();
    EXPECT_EQ(again->url, server_->url());
    EXPECT_TRUE(again->enabled);
    EXPECT_EQ(again->status, "");
    EXPECT_EQ(again->last_sync, kSynced);  // the connection's own sync succeeded
    ASSERT_EQ(again->calendars.size(), 2u);
    EXPECT_EQ(again->calendars[0].href, other_href);
    EXPECT_TRUE(again->calendars[0].is_default);
    EXPECT_FALSE(again->calendars[0].enabled);
    EXPECT_TRUE(again->calendars[1].enabled);
    EXPECT_FALSE(again->calendars[1].is_default);
}

TEST_F(CalendarConnect, FailuresKeepNothing) {
    struct Case {
        const char* id;
        const char* password;
        std::optional<std::string> url;
        std::string error;
    };
    const std::string no_server =
        "авторизация: укажите адрес сервера календаря (CalDAV) — его сообщает почтовый сервис или "
        "администратор";
    const std::vector<Case> cases = {
        {"mailru:nobody@mail.ru", "secret", server_->url(), "не найдено: mailru:nobody@mail.ru"},
        {kGmail, "secret", std::nullopt, no_server},
        {kGmail, "secret", " \t ", no_server},
        // A custom mailbox whose servers this process does not know.
        {kAnna, "secret", "", no_server},
        {kAnna, "wrong", server_->url(), "авторизация: календарь не принял адрес или пароль"},
        {kAnna, "  ", server_->url(), "авторизация: календарь не принял адрес или пароль"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " / " + c.url.value_or("(no url)"));
        auto result = connect(c.id, c.password, c.url);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().text(), c.error);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM caldav"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM caldav_calendars"), 0);
    EXPECT_EQ(*secrets::vault_get_string(vault_, std::string("caldav:") + kAnna), std::nullopt);
}

TEST_F(CalendarConnect, DiscoveryAfterSignInLogsItsFailureOnce) {
    managed_.manage(state_);
    test::LogCapture log("vrk_lib::commands");
    runtime_.block_on(discover_calendar_after_sign_in(app_, kGmail, "secret", std::nullopt));
    runtime_.block_on(discover_calendar_after_sign_in(app_, kAnna, "wrong", server_->url()));
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"info календарь gmail:anna@gmail.com: авторизация: укажите "
                                        "адрес сервера календаря (CalDAV) — его "
                                        "сообщает почтовый сервис или администратор",
                                        "info календарь custom:anna@example.org: авторизация: "
                                        "календарь не принял адрес или пароль"}));
}

}  // namespace
}  // namespace vrk::commands
