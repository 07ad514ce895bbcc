// The set-up of the managed states: the local-models switch, the custom mail
// servers handed to the transport, the chat state and the Telegram state read
// from their files with their defaults, and a cache that cannot be made.
#include <gtest/gtest.h>

#include <fstream>

#include "app/chats/chat_state.hpp"
#include "app/shell/app_state.hpp"
#include "app/shell/application_store.hpp"
#include "app/startup/app_setup.hpp"
#include "app/telegram/tg_state.hpp"
#include "core/mail/accounts/accounts.hpp"
#include "core/mail/providers/provider_servers.hpp"
#include "tests/support/temp_dir.hpp"

using namespace vrk;

namespace {

startup::SetUpSources sources_at(std::int64_t now, std::optional<secrets::OrgProxy> proxy = std::nullopt,
                                 bool builtin_app = false) {
    return {.org_proxy = [proxy] { return proxy; }, .builtin_app = [builtin_app] { return builtin_app; }, .now = now};
}

std::shared_ptr<store::Store> open_store(const std::filesystem::path& data) {
    auto store = shell::open_application_store(data);
    EXPECT_TRUE(store.ok()) << store.error().text();
    return *store;
}

TEST(SetUpState, LocalModelsOnlyForTheExactTextOne) {
    const struct {
        std::optional<std::string> value;
        bool on;
    } cases[] = {{std::nullopt, false}, {"1", true}, {"true", false}, {"0", false}, {" 1", false}, {"", false}};
    for (const auto& c : cases) {
        test::TempDir data;
        auto store = open_store(data.path());
        if (c.value) {
            ASSERT_TRUE(store->set_setting("models.local", *c.value).ok());
        }
        EXPECT_EQ(shell::AppState(store).local_models(), c.on) << c.value.value_or("(нет)");
    }
    test::TempDir data;
    auto store = open_store(data.path());
    ASSERT_TRUE(store->set_setting("models.local", "1").ok());
    ASSERT_TRUE(store->lock()->exec_batch("DROP TABLE settings").ok());
    EXPECT_FALSE(shell::AppState(store).local_models()) << "a failed read is off";
}

TEST(SetUpState, AFirstStartRegistersEveryStateAndMakesTheFiles) {
    test::TempDir home;
    const auto data = home.path() / "ru.ostrel.vorna-mail";
    shell::ManagedStates managed;
    auto done = startup::setup_app_state(managed, data, sources_at(1'700'000'000));
    ASSERT_TRUE(done.ok()) << done.error().text();
    EXPECT_NE(managed.find<shell::AppState>(), nullptr);
    ASSERT_NE(managed.find<chats::ChatState>(), nullptr);
    ASSERT_NE(managed.find<telegram::TgState>(), nullptr);
    for (const char* name : {"vrk.sqlite", "telegram.sqlite", "chats"})
        EXPECT_TRUE(std::filesystem::exists(data / name)) << name;
    EXPECT_FALSE(std::filesystem::exists(data / "chats.json")) << "written by the first save";
    EXPECT_EQ(managed.find<chats::ChatState>()->chat_list(), chat::ChatsFile{});
    EXPECT_EQ(managed.find<chats::ChatState>()->data_dir(), data);

    const auto& tg = *managed.find<telegram::TgState>();
    EXPECT_EQ(tg.status(), telegram::TgStatus{});
    EXPECT_EQ(tg.status().state, "off");
    EXPECT_EQ(tg.org_proxy(), secrets::OrgProxy{});
    EXPECT_EQ(tg.started_at(), 1'700'000'000);
}

TEST(SetUpState, CustomServersOfStoredAccountsReachTheTransport) {
    test::TempDir data;
    const mail::Servers servers{"IMAP.Firm-Setup.ru", 993, "smtp.firm-setup.ru", 587, "dav.firm-setup.ru/"};
    {
        auto store = open_store(data.path());
        ASSERT_TRUE(mail::insert_account(*store, "a1", mail::MailProvider::Custom, "boss@firm-setup.ru", "Почта").ok());
        ASSERT_TRUE(mail::save_account_servers(*store, "a1", servers).ok());
    }
    mail::remove_custom_servers("boss@firm-setup.ru");
    ASSERT_FALSE(mail::provider_servers(mail::MailProvider::Custom, "boss@firm-setup.ru"));

    shell::ManagedStates managed;
    ASSERT_TRUE(startup::setup_app_state(managed, data.path(), sources_at(0)).ok());
    EXPECT_EQ(mail::provider_servers(mail::MailProvider::Custom, "boss@firm-setup.ru"), servers.normalized());
    mail::remove_custom_servers("boss@firm-setup.ru");
}

TEST(SetUpState, TelegramSettingsAreReadExactlyElseTheirDefaults) {
    const struct {
        std::vector<std::pair<std::string, std::string>> kv;
        telegram::TgSettings want;
    } cases[] = {
        {{}, {"", "org", true}},
        {{{"proxy_mode", "own"}, {"notify", "0"}, {"proxy", "socks5://127.0.0.1:1080"}},
         {"socks5://127.0.0.1:1080", "own", false}},
        {{{"proxy_mode", "OWN"}, {"notify", "false"}}, {"", "org", true}},
        {{{"proxy_mode", " own"}, {"notify", "1"}}, {"", "org", true}},
        {{{"proxy_mode", "direct"}, {"notify", ""}}, {"", "org", true}},
    };
    for (const auto& c : cases) {
        test::TempDir data;
        {
            auto cache = telegram::TgStore::open(data.path() / "telegram.sqlite");
            ASSERT_TRUE(cache.ok()) << cache.error().text();
            for (const auto& [k, v] : c.kv) ASSERT_TRUE((*cache)->kv_set(k, v).ok());
        }
        shell::ManagedStates managed;
        const secrets::OrgProxy org{"https://proxy.firm.ru", "firm"};
        ASSERT_TRUE(startup::setup_app_state(managed, data.path(), sources_at(5, org, true)).ok());
        const auto& tg = *managed.find<telegram::TgState>();
        const auto status = tg.status();
        EXPECT_EQ((telegram::TgSettings{status.proxy, status.proxy_mode, status.notify}), c.want)
            << (c.kv.empty() ? "(пусто)" : c.kv[0].second);
        EXPECT_TRUE(status.builtin_app);
        EXPECT_EQ(tg.org_proxy(), org);
    }
}

TEST(SetUpState, AFailedKeyReadCountsAsMissing) {
    test::TempDir data;
    auto cache = telegram::TgStore::open(data.path() / "telegram.sqlite");
    ASSERT_TRUE(cache.ok());
    ASSERT_TRUE((*cache)->kv_set("notify", "0").ok());
    ASSERT_TRUE((*cache)->kv_set("proxy_mode", "own").ok());
    {
        auto conn = store::Connection::open((data.path() / "telegram.sqlite").string());
        ASSERT_TRUE(conn->exec_batch("DROP TABLE kv").ok());
    }
    EXPECT_EQ(telegram::read_tg_settings(**cache), telegram::TgSettings{});
}

TEST(SetUpState, ATelegramCacheThatCannotBeMadeEndsTheStart) {
    test::TempDir data;
    // A link into a folder that does not exist: there is no file to set aside,
    // and SQLite cannot create one.
    std::filesystem::create_symlink(data.path() / "нет" / "telegram.sqlite", data.path() / "telegram.sqlite");
    shell::ManagedStates managed;
    auto done = startup::setup_app_state(managed, data.path(), sources_at(0));
    ASSERT_FALSE(done.ok());
    EXPECT_TRUE(done.error().text().starts_with("Telegram: ")) << done.error().text();
    EXPECT_NE(managed.find<shell::AppState>(), nullptr);
    EXPECT_EQ(managed.find<telegram::TgState>(), nullptr);
}

TEST(SetUpState, AChatFolderThatCannotBeMadeEndsTheStartBeforeTelegram) {
    test::TempDir data;
    std::ofstream(data.path() / "chats") << "a file where the folder belongs";
    shell::ManagedStates managed;
    auto done = startup::setup_app_state(managed, data.path(), sources_at(0));
    ASSERT_FALSE(done.ok());
    EXPECT_TRUE(done.error().text().starts_with("ввод-вывод: ")) << done.error().text();
    EXPECT_EQ(managed.find<chats::ChatState>(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(data.path() / "telegram.sqlite"));
}

}  // namespace
