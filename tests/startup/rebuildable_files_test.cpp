// A broken Telegram cache or chat-list file is set aside and rebuilt instead of
// stopping the start; the main store beside them opens as usual.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/chats/chat_state.hpp"
#include "app/shell/app_state.hpp"
#include "app/shell/application_store.hpp"
#include "app/startup/app_setup.hpp"
#include "app/startup/rebuildable_files.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"

using namespace vrk;

namespace {

using test::read_file;

std::vector<std::filesystem::path> set_aside_in(const std::filesystem::path& folder, const std::string& name) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(name + ".broken-")) found.push_back(entry.path());
    return found;
}

Status make_cache_tables(store::Connection& conn) {
    return conn.exec_batch("CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY, value TEXT NOT NULL);");
}

TEST(RebuildableFiles, ABrokenCacheAndChatListDoNotStopTheStart) {
    test::TempDir data;
    const auto cache = data.path() / "telegram.sqlite";
    const auto chats = data.path() / "chats.json";
    std::ofstream(cache) << std::string(8192, 'x');
    std::ofstream(cache.string() + "-wal") << "old journal";
    std::ofstream(chats) << "{\"pinned\": [";

    test::LogCapture log("vrk_lib");
    auto conn = startup::open_rebuildable_database(cache, make_cache_tables);
    ASSERT_TRUE(conn.ok()) << conn.error().text();
    EXPECT_TRUE(conn->execute("INSERT INTO kv (key, value) VALUES (?1, ?2)", {"notify", "0"}).ok());

    const json::Value defaults = {{"notify", true}, {"pinned", json::Value::array()}};
    EXPECT_EQ(startup::read_rebuildable_json(chats, defaults), defaults);
    EXPECT_EQ(json::Value::parse(read_file(chats)), defaults);

    const auto cache_aside = set_aside_in(data.path(), "telegram.sqlite");
    ASSERT_EQ(cache_aside.size(), 1u);
    EXPECT_NE(read_file(cache.string() + "-wal"), "old journal") << "the old journal is not applied to the new file";
    const auto chats_aside = set_aside_in(data.path(), "chats.json");
    ASSERT_EQ(chats_aside.size(), 1u);
    EXPECT_EQ(read_file(chats_aside[0]), "{\"pinned\": [") << "the broken file is kept, not deleted";

    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with("warning " + cache.string() + " не читается (")) << lines[0];
    EXPECT_NE(lines[0].find("создаю заново"), std::string::npos);
    EXPECT_EQ(lines[1], "warning " + chats.string() + " не читается (не JSON): отложен как " +
                            chats_aside[0].filename().string() + ", создаю заново");

    auto store = shell::open_application_store(data.path());
    EXPECT_TRUE(store.ok()) << store.error().text();
}

TEST(RebuildableFiles, SoundFilesAreKeptAsTheyAre) {
    test::TempDir data;
    const auto cache = data.path() / "telegram.sqlite";
    {
        auto first = startup::open_rebuildable_database(cache, make_cache_tables);
        ASSERT_TRUE(first.ok());
        ASSERT_TRUE(first->execute("INSERT INTO kv (key, value) VALUES ('proxy_mode', 'own')").ok());
    }
    auto again = startup::open_rebuildable_database(cache, make_cache_tables);
    ASSERT_TRUE(again.ok());
    auto mode = again->query_row("SELECT value FROM kv WHERE key = 'proxy_mode'", {},
                                 [](const store::Row& row) { return row.text(0); });
    EXPECT_EQ(mode.value(), "own");

    const auto chats = data.path() / "chats.json";
    const json::Value defaults = {{"notify", true}};
    EXPECT_EQ(startup::read_rebuildable_json(chats, defaults), defaults);
    EXPECT_FALSE(std::filesystem::exists(chats)) << "a missing file is written by the first save, not here";
    std::ofstream(chats) << R"({"notify": false})";
    EXPECT_EQ(startup::read_rebuildable_json(chats, defaults), (json::Value{{"notify", false}}));
    std::ofstream(chats, std::ios::trunc) << "[1, 2]";
    EXPECT_EQ(startup::read_rebuildable_json(chats, defaults), defaults) << "JSON, but not the object it must be";
    EXPECT_TRUE(set_aside_in(data.path(), "telegram.sqlite").empty());
    EXPECT_EQ(set_aside_in(data.path(), "chats.json").size(), 1u);
}

TEST(RebuildableFiles, AFailureWithoutAFileToBlameIsReturned) {
    test::TempDir data;
    auto conn = startup::open_rebuildable_database(data.path() / "нет папки" / "telegram.sqlite", make_cache_tables);
    EXPECT_FALSE(conn.ok());
    // A schema step that fails on a sound file fails again on a fresh one.
    int attempts = 0;
    auto refused = startup::open_rebuildable_database(data.path() / "telegram.sqlite", [&](store::Connection&) -> Status {
        ++attempts;
        return CoreError::other("нет");
    });
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(attempts, 2);
}

}  // namespace

namespace {

TEST(AppSetup, AFirstStartAndABrokenStartBothReachTheStore) {
    test::TempDir home;
    const auto data = home.path() / "ru.ostrel.vorna-mail";
    const startup::SetUpSources no_vault{.org_proxy = {}, .builtin_app = {}, .now = 0};
    {
        shell::ManagedStates managed;
        auto first = startup::setup_app_state(managed, data, no_vault);
        ASSERT_TRUE(first.ok()) << first.error().text();
        EXPECT_EQ(managed.find<chats::ChatState>()->chat_list(), chat::ChatsFile{});
        EXPECT_NE(managed.find<shell::AppState>(), nullptr);
        EXPECT_TRUE(std::filesystem::exists(data / "vrk.sqlite"));
        EXPECT_TRUE(std::filesystem::exists(data / "telegram.sqlite"));
    }
    std::ofstream(data / "telegram.sqlite", std::ios::trunc) << std::string(4096, '\x01');
    std::ofstream(data / "chats.json") << "\xff garbage";
    shell::ManagedStates managed;
    auto broken = startup::setup_app_state(managed, data, no_vault);
    ASSERT_TRUE(broken.ok()) << broken.error().text();
    EXPECT_EQ(managed.find<chats::ChatState>()->chat_list(), chat::ChatsFile{});
    ASSERT_NE(managed.find<shell::AppState>(), nullptr);
    EXPECT_TRUE(managed.find<shell::AppState>()->store().get_setting("x").ok());
    EXPECT_EQ(set_aside_in(data, "telegram.sqlite").size(), 1u);
    EXPECT_EQ(set_aside_in(data, "chats.json").size(), 1u);
}

}  // namespace
