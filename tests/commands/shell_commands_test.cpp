// The shell's own commands: settings read with their defaults, the pending mail
// links, OAuth availability, links opened only in their allowed forms, the
// crash markers, the restart with and without a pending update, and whether
// saved passwords can be read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>

#include "app/commands/command_list.hpp"
#include "app/commands/staged_uploads.hpp"
#include "app/shell/app_state.hpp"
#include "app/shell/log_folder.hpp"
#include "app/shell/pending_update.hpp"
#include "core/store/store.hpp"
#include "tests/commands/fake_shell.hpp"
#include "tests/commands/scoped_env.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/private_bus.hpp"
#include "tests/support/secret_service.hpp"
#include "tests/support/temp_dir.hpp"

using namespace vrk;

namespace {

std::string json_text(std::string_view text) {
    std::string json;
    json::append_string(json, text);
    return json;
}

class ShellCommands : public ::testing::Test {
protected:
    ShellCommands() {
        env.set("XDG_STATE_HOME", temp.path().string()).unset("SUPPORT_EMAIL");
        logs = *shell::log_dir();
        std::filesystem::create_directories(logs);
        auto opened = store::Store::open_file((temp.path() / "vrk.sqlite").string());
        EXPECT_TRUE(opened.ok());
        state = std::make_shared<shell::AppState>(std::make_shared<store::Store>(std::move(*opened)));
        app.managed().manage(state);
    }

    void set(const std::string& key, const std::string& value) { ASSERT_TRUE(state->store().set_setting(key, value).ok()); }
    void clear(const std::string& key) {
        auto conn = state->store().lock();
        ASSERT_TRUE(conn->execute("DELETE FROM settings WHERE key = ?1", {key}).ok());
    }
    void touch(const std::string& name, const std::string& content) { std::ofstream(logs / name) << content; }

    test::TempDir temp;
    test::ScopedEnv env;
    std::filesystem::path logs;
    std::shared_ptr<shell::AppState> state;
    test::TestApp app{commands::application_commands()};
};

TEST_F(ShellCommands, SettingsAnswerTheirDefaultsForAnyOtherValue) {
    struct Case {
        const char* command;
        json::Value args;
        const char* key;
        std::optional<std::string> value;
        const char* answer;
    };
    const std::vector<Case> cases = {
        {"busy_sharing_get", {}, "busy_share", std::nullopt, "true"},
        {"busy_sharing_get", {}, "busy_share", "0", "false"},
        {"busy_sharing_get", {}, "busy_share", "false", "true"},
        {"busy_sharing_get", {}, "busy_share", "00", "true"},
        {"busy_detail_get", {}, "busy_detail", std::nullopt, R"("titles")"},
        {"busy_detail_get", {}, "busy_detail", "busy", R"("busy")"},
        {"busy_detail_get", {}, "busy_detail", "Busy", R"("titles")"},
        {"history_all_get", {{"accountId", "gmail:a@b.c"}}, "history_all:gmail:a@b.c", std::nullopt, "false"},
        {"history_all_get", {{"accountId", "gmail:a@b.c"}}, "history_all:gmail:a@b.c", "true", "false"},
        {"history_all_get", {{"accountId", "gmail:a@b.c"}}, "history_all:gmail:a@b.c", "1", "true"},
    };
    for (const auto& c : cases) {
        if (c.value) set(c.key, *c.value);
        else clear(c.key);
        EXPECT_EQ(app.call_and_wait(c.command, c.args.is_null() ? json::Value::object() : c.args).json, c.answer)
            << c.command << " " << c.value.value_or("(none)");
    }
}

TEST_F(ShellCommands, SupportAddressFallsBackFromOrganisationToEnvironmentToBuiltIn) {
    EXPECT_EQ(app.call_and_wait("support_address").json, R"("support@ostrel.ru")");
    env.set("SUPPORT_EMAIL", "help@firma.ru");
    EXPECT_EQ(app.call_and_wait("support_address").json, R"("help@firma.ru")");
    secrets::OrgSession without_address;
    without_address.support = "звоните";
    secrets::OrgSession with_address;
    with_address.support = "it@firma.ru";
    state->put_organisation("a", without_address);
    state->put_organisation("b", with_address);
    EXPECT_EQ(app.call_and_wait("support_address").json, R"("it@firma.ru")");
}

TEST_F(ShellCommands, MailLinksAreTakenOnce) {
    state->add_mail_link({"a@b.c", "", "", "Тема", "Текст"});
    EXPECT_EQ(app.call_and_wait("mailto_take").json,
              R"([{"to":"a@b.c","cc":"","bcc":"","subject":"Тема","body":"Текст"}])");
    EXPECT_EQ(app.call_and_wait("mailto_take").json, "[]");
}

TEST_F(ShellCommands, OAuthIsAvailableWhereTheEnvironmentNamesAClient) {
    env.unset("VRK_GMAIL_CLIENT_ID").set("VRK_YANDEX_CLIENT_ID", "").set("VRK_MAILRU_CLIENT_ID", "\xff\xfe");
    EXPECT_EQ(app.call_and_wait("oauth_available", {{"provider", "gmail"}}).json, "false");
    EXPECT_EQ(app.call_and_wait("oauth_available", {{"provider", "yandex"}}).json, "true");
    EXPECT_EQ(app.call_and_wait("oauth_available", {{"provider", "mailru"}}).json, "false");
    env.set("VRK_GMAIL_CLIENT_ID", "id-1");
    EXPECT_EQ(app.call_and_wait("oauth_available", {{"provider", "gmail"}}).json, "true");
    EXPECT_EQ(app.call_and_wait("oauth_available", {{"provider", "custom"}}).json, "false");
    EXPECT_EQ(app.call_and_wait("oauth_available", {{"provider", "outlook"}}).json,
              json_text("invalid args `provider` for command `oauth_available`: unknown variant `outlook`, expected "
                        "one of `gmail`, `yandex`, `mailru`, `custom`, `demo`"));
}

TEST_F(ShellCommands, OnlyAllowedLinksReachTheOpener) {
    struct Case {
        const char* url;
        bool opens;
    };
    const std::vector<Case> cases = {
        {"https://ostrel.ru/a?b=c", true}, {"http://x", true},         {"mailto:a@b.c", true},
        {"tg://resolve?domain=x", true},   {"tg://openmessage?id=1", true}, {"tg://privatepost?c=1", true},
        {"HTTPS://ostrel.ru", false},      {"ftp://x", false},         {"tg://openmessage", false},
        {"file:///etc/passwd", false},     {"javascript:alert(1)", false}, {" https://x", false},
    };
    for (const auto& c : cases) {
        const auto answer = app.call_and_wait("open_link", {{"url", c.url}});
        EXPECT_EQ(answer.json, c.opens ? "null" : json_text("авторизация: такие ссылки не открываем")) << c.url;
    }
    EXPECT_EQ(app.shell().opened().size(), 6u);
    app.shell().open_error = "нет программы для ссылки";
    EXPECT_EQ(app.call_and_wait("open_link", {{"url", "https://x"}}).json, json_text("ввод-вывод: нет программы для ссылки"));
}

TEST_F(ShellCommands, CrashMarkersAreReadAndDismissed) {
    EXPECT_EQ(app.call_and_wait("crash_pending").json, "null");
    touch("unclean.json", R"({"started":1700,"version":"0.82.3"})");
    EXPECT_EQ(app.call_and_wait("crash_pending").json,
              R"({"kind":"unclean","version":"0.82.3","at":1700,"thread":"","message":""})");
    touch("crash.json", R"({"at":1800,"message":"сбой","thread":"vrk","version":"0.82.3"})");
    EXPECT_EQ(app.call_and_wait("crash_pending").json,
              R"({"kind":"crash","version":"0.82.3","at":1800,"thread":"vrk","message":"сбой"})");
    EXPECT_EQ(app.call_and_wait("crash_dismiss").json, "null");
    EXPECT_FALSE(std::filesystem::exists(logs / "crash.json"));
    EXPECT_FALSE(std::filesystem::exists(logs / "unclean.json"));
    EXPECT_EQ(app.call_and_wait("crash_pending").json, "null");
}

TEST_F(ShellCommands, RestartWithNothingPendingRemovesTheRunMarkerAndNeverAnswers) {
    touch("running.json", "{}");
    auto slot = app.call("app_restart");
    EXPECT_FALSE(slot->answered());
    EXPECT_EQ(app.shell().restarts(), 1);
    EXPECT_FALSE(std::filesystem::exists(logs / "running.json"));
}

TEST_F(ShellCommands, RestartWhoseInstallerFailsAnswersAndDropsTheUpdate) {
    test::LogCapture log("vrk_lib");
    shell::pending_update().put({"0.83.0", {1, 2, 3}});
    app.shell().install_error = "установщик не найден";
    auto failed = app.call("app_restart");
    ASSERT_TRUE(failed->answered());
    EXPECT_EQ(failed->wait().json, json_text("не удалось запустить установщик: установщик не найден"));
    EXPECT_EQ(app.shell().restarts(), 0);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"warning установщик обновления: установщик не найден"});

    auto second = app.call("app_restart");
    EXPECT_FALSE(second->answered());
    EXPECT_EQ(app.shell().installed(), std::vector<std::string>{"0.83.0"});
    EXPECT_EQ(app.shell().restarts(), 1);
}

TEST_F(ShellCommands, StagedChunksAreAnsweredFromTheBlockingPool) {
    app.managed().manage(std::make_shared<commands::StagedUploads>(app.runtime().blocking_executor(), temp.path() / "staged"));
    const std::string id = "0123456789abcdef";
    EXPECT_EQ(app.call_and_wait("stage_chunk", {{"id", id}, {"data", "YWJj"}}).json, "3");
    EXPECT_EQ(app.call_and_wait("stage_chunk", {{"id", id}, {"data", "ZGVmZ2g="}}).json, "8");
    auto refused = app.call("stage_chunk", {{"id", "0123456789abcde"}, {"data", "YWJj"}});
    ASSERT_TRUE(refused->answered()) << "a wrong id is refused at once";
    EXPECT_EQ(refused->wait().json, json_text("неверный номер передачи"));
    EXPECT_TRUE(app.call_and_wait("stage_chunk", {{"id", id}, {"data", "YWJ"}}).json.starts_with("\"файл не прочитался: "));
}

// The answer of "vault_status" in a process of its own whose session bus is
// `bus` (GLib keeps a process's first session-bus connection for good), or
// with `bus` empty on the test keyring's bus; the exit code says whether it
// was `expected`.
void expect_vault_status(const std::string& bus, const std::string& expected) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::string why_not;
            if (!bus.empty()) setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
            else if (!test::PrivateKeyring::shared(why_not)) std::exit(0);  // no keyring here: nothing to compare
            test::TestApp app{commands::application_commands()};
            const auto answer = app.call_and_wait("vault_status");
            std::cerr << answer.json;
            std::exit(answer.ok && answer.json == expected ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(VaultStatus, WithoutASecretServiceThePageIsToldWhatToInstallOrStart) {
    test::PrivateBus bus;  // nothing on it answers for the Secret Service
    expect_vault_status(bus.address(),
                        json_text("Сохранённые пароли недоступны: не найдена служба паролей (Secret Service). "
                                  "Установите и запустите gnome-keyring или KeePassXC с включённой службой Secret "
                                  "Service — без неё пароли и входы в почтовые ящики не сохраняются."));
}

TEST(VaultStatus, WithASecretServiceThereIsNothingToTell) { expect_vault_status("", "null"); }

}  // namespace
