// The two files set-up reads besides the main store: the chat list
// "chats.json" (its accepted forms, its defaults, its written form) and the
// Telegram cache (its schema at every age of the file, its key/value table).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/chats/chat_state.hpp"
#include "app/telegram/builtin_app.hpp"
#include "core/chat/chats_file.hpp"
#include "core/json/writer.hpp"
#include "core/telegram/tg_store.hpp"
#include "tests/support/temp_dir.hpp"

using namespace vrk;

namespace {

using test::read_file;

// Pins down the reading and writing of the chat list and the Telegram cache. The chat list goes
// from text to a ChatsFile and back, first through the reader and the two writers alone, then
// through ChatState, which loads, saves and resets it in a data folder. The cache tests open a
// TgStore on a temporary file and look at the result through a separate plain connection, since
// the schema has to be right in the file itself. The last test covers the parsing of the
// application key.
TEST(ChatList, AcceptedFormsAndWhatFallsBackToTheDefaults) {
    // Differs from the defaults in one field, so a case that expects it shows both that "notify"
    // was read and that the rest kept their defaults.
    chat::ChatsFile no_notify;
    no_notify.notify = false;
    chat::ChatsFile full;
    full.default_service = "https://chat.firm.ru";
    // The fields are the time, the reason and whether it was manual. "manual" may be missing from
    // the file and is then false, as for "a1"; the time and the reason may not.
    full.skipped = {{"a1", {1700000000000, "нет пространства", false}}, {"a2", {5, "", true}}};
    full.muted = {"a1|!r1:srv"};
    full.transcribe = true;
    // Deliberately not in alphabetical order: pinned chats keep the order of the file, while the
    // "muted" entry repeated in the text counts once.
    full.pinned = {"a1|!r2:srv", "a1|!r1:srv"};
    full.favorite = {"a2|!r3:srv"};

    // Unknown keys are ignored, and an array gives the fields by position, so ["", {}, false] sets
    // "notify". A repeated key, a value of the wrong type, a skipped entry without its time or
    // reason, or text after the closing brace refuses the whole file.
    const struct {
        std::string text;
        std::optional<chat::ChatsFile> want;  // none: refused, the defaults apply
    } cases[] = {
        {"{}", chat::ChatsFile{}},
        {R"({"notify": false})", no_notify},
        {R"({"notify": false, "later": 1, "skipped": {}})", no_notify},
        {R"({"defaultService": "https://chat.firm.ru", "skipped": {"a1": {"at": 1700000000000,
            "reason": "нет пространства"}, "a2": {"at": 5, "reason": "", "manual": true, "x": 0}},
            "notify": true, "muted": ["a1|!r1:srv", "a1|!r1:srv"], "transcribe": true,
            "pinned": ["a1|!r2:srv", "a1|!r1:srv"], "favorite": ["a2|!r3:srv"]})",
         full},
        {R"(["", {}, false])", no_notify},
        {R"({"notify": false, "notify": true})", std::nullopt},
        {R"({"skipped": {"a1": {"reason": "x"}}})", std::nullopt},
        {R"({"skipped": {"a1": {"at": 1}}})", std::nullopt},
        {R"({"notify": "false"})", std::nullopt},
        {R"({"pinned": "a1|!r1"})", std::nullopt},
        {R"({} x)", std::nullopt},
        {"[1, 2]", std::nullopt},
        {"не JSON", std::nullopt},
    };
    for (const auto& c : cases) {
        auto read = chat::read_chats_file(c.text);
        if (!c.want) {
            EXPECT_FALSE(read.ok()) << c.text;
            // A refused text has no value to compare, so the loop must not reach the dereference
            // below.
            continue;
        }
        ASSERT_TRUE(read.ok()) << c.text << ": " << read.error().text();
        EXPECT_EQ(*read, *c.want) << c.text;
    }
    // What the writer produces, the strict reader must accept without loss.
    auto again = chat::read_chats_file(chat::chats_file_text(full));
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, full);
}

TEST(ChatList, IsWrittenIndentedWithItsKeysInOrder) {
    chat::ChatsFile file;
    file.skipped = {{"a1", {7, "нет", false}}};
    // Out of alphabetical order, to show that the writer doesn't sort pinned chats.
    file.pinned = {"a1|!b", "a1|!a"};
    // Compared character by character: fields that hold their defaults are written too, and empty
    // lists stay on one line.
    EXPECT_EQ(chat::chats_file_text(file), R"({
  "defaultService": "",
  "skipped": {
    "a1": {
      "at": 7,
      "reason": "нет",
      "manual": false
    }
  },
  "notify": true,
  "muted": [],
  "transcribe": false,
  "pinned": [
    "a1|!b",
    "a1|!a"
  ],
  "favorite": []
})");
}

TEST(ChatList, IsAnsweredCompactWithTheFilesKeysAndForms) {
    chat::ChatsFile file;
    EXPECT_EQ(json::to_json_text(file),
              R"({"defaultService":"","skipped":{},"notify":true,"muted":[],"transcribe":false,"pinned":[],"favorite":[]})");
    file.skipped = {{"a1", {7, "нет", true}}};
    file.muted = {"a1|!m"};
    file.pinned = {"a1|!b", "a1|!a"};
    const std::string text = json::to_json_text(file);
    EXPECT_NE(text.find(R"("skipped":{"a1":{"at":7,"reason":"нет","manual":true}})"), std::string::npos) << text;
    // The compact form goes through the same reader as the file, so the two forms can't drift
    // apart in keys or types.
    auto again = chat::read_chats_file(text);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, file);
}

TEST(ChatList, TheChatStateKeepsARefusedFileAsideAndSavesAnew) {
    test::TempDir data;
    // The repeated key makes the reader refuse the file, although both values agree.
    std::ofstream(data.path() / "chats.json") << R"({"notify": false, "notify": false})";
    // The second argument is the build time that built_at_ms() gives back. A refused file is no
    // error for load(): the state starts with the defaults.
    auto state = chats::ChatState::load(data.path(), 42);
    ASSERT_TRUE(state.ok()) << state.error().text();
    EXPECT_EQ((*state)->chat_list(), chat::ChatsFile{});
    EXPECT_EQ((*state)->built_at_ms(), 42);
    EXPECT_EQ((*state)->server_url(), "");
    // Loading also makes the "chats" folder.
    EXPECT_TRUE(std::filesystem::is_directory(data.path() / "chats"));

    std::vector<std::filesystem::path> aside;
    // The name continues after this prefix with a part the test leaves open.
    for (const auto& entry : std::filesystem::directory_iterator(data.path()))
        if (entry.path().filename().string().starts_with("chats.json.broken-")) aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u) << "kept for a support request, not overwritten by the next save";
    // The refused text is kept byte for byte.
    EXPECT_EQ(read_file(aside[0]), R"({"notify": false, "notify": false})");

    (*state)->save_chat_list();
    // Saving writes a new chats.json from the state in memory, here all defaults.
    EXPECT_EQ(read_file(data.path() / "chats.json"), chat::chats_file_text(chat::ChatsFile{}));
    std::ofstream(data.path() / "chats.json", std::ios::trunc) << R"({"defaultService": "https://chat.firm.ru"})";
    auto reloaded = chats::ChatState::load(data.path(), 0);
    ASSERT_TRUE(reloaded.ok());
    // The server address is the "defaultService" of the file.
    EXPECT_EQ((*reloaded)->server_url(), "https://chat.firm.ru");
}

// A device reset puts every choice back and saves it; the organisation
// server stays unless it is to be forgotten too.
TEST(ChatList, AResetKeepsOnlyTheServerUnlessToldToForgetIt) {
    test::TempDir data;
    std::ofstream(data.path() / "chats.json")
        << R"({"defaultService": "https://chat.firm.ru", "notify": false, "transcribe": true, "muted": ["a|1"],)"
        << R"( "pinned": ["a|2"], "favorite": ["a|3"], "skipped": {"a": {"at": 1, "reason": "", "manual": true}}})";
    // The order matters: the second round loads what the first one saved. That file still has the
    // server, so there is something left to forget.
    for (const bool forget : {false, true}) {
        SCOPED_TRACE(forget);
        auto state = chats::ChatState::load(data.path(), 0);
        ASSERT_TRUE(state.ok()) << state.error().text();
        (*state)->reset(forget);
        chat::ChatsFile expected;
        if (!forget) expected.default_service = "https://chat.firm.ru";
        EXPECT_EQ((*state)->chat_list(), expected);
        // reset() saves by itself; the test never calls save_chat_list().
        EXPECT_EQ(read_file(data.path() / "chats.json"), chat::chats_file_text(expected));
    }
}

std::vector<std::string> columns(store::Connection& conn, const std::string& table) {
    auto names = conn.query_rows("SELECT name FROM pragma_table_info(?1)", {table},
                                 [](const store::Row& row) { return row.text(0); });
    EXPECT_TRUE(names.ok());
    return names.ok() ? *names : std::vector<std::string>{};
}

TEST(TelegramCache, ANewFileGetsEveryColumnAndOpensAgain) {
    test::TempDir data;
    const auto file = data.path() / "telegram.sqlite";
    // The second opening meets a file that already has the full schema, so setting it up must be
    // repeatable.
    for (int open = 0; open < 2; ++open) {
        auto cache = telegram::TgStore::open(file);
        ASSERT_TRUE(cache.ok()) << "open " << open << ": " << cache.error().text();
    }
    auto conn = store::Connection::open(file.string());
    ASSERT_TRUE(conn.ok());
    // The order counts as well as the names. The last five, from "read_out" on, are those that the
    // older file in the next test lacks.
    EXPECT_EQ(columns(*conn, "chats"),
              (std::vector<std::string>{"id", "kind", "title", "username", "phone", "enabled", "chosen", "unread",
                                        "last_ts", "last_text", "last_out", "pinned", "top_id", "history", "photo_id",
                                        "read_out", "analyze", "muted", "seen", "forum"}));
    EXPECT_EQ(columns(*conn, "messages"),
              (std::vector<std::string>{"chat_id", "id", "ts", "out", "sender_id", "sender", "text", "kind", "file",
                                        "reply_to", "edited", "size", "mime", "dur", "wave", "reactions", "quote",
                                        "entities", "poll", "web", "transcript", "markup", "topic"}));
    EXPECT_EQ(columns(*conn, "topics").size(), 11u);
    EXPECT_EQ(columns(*conn, "topics").back(), "last_from");
    EXPECT_EQ(columns(*conn, "people"), (std::vector<std::string>{"id", "name", "photo_id"}));
    EXPECT_EQ(columns(*conn, "kv"), (std::vector<std::string>{"k", "v"}));
    auto index = conn->query_row("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = 'messages_ts'",
                                 {}, [](const store::Row& row) { return row.integer(0); });
    EXPECT_EQ(index.value(), 1);
    auto journal = conn->query_row("PRAGMA journal_mode", {}, [](const store::Row& row) { return row.text(0); });
    // SQLite records WAL mode in the database file, so this separate connection sees what TgStore
    // set.
    EXPECT_EQ(journal.value(), "wal");
}

TEST(TelegramCache, AnOlderFileGainsTheMissingColumnsAndKeepsItsRows) {
    test::TempDir data;
    const auto file = data.path() / "telegram.sqlite";
    {
        // Closed at the end of this block, before TgStore opens the file.
        auto conn = store::Connection::open(file.string());
        ASSERT_TRUE(conn->exec_batch(
                            "CREATE TABLE chats (id INTEGER PRIMARY KEY, kind TEXT NOT NULL, title TEXT NOT NULL "
                            "DEFAULT '', username TEXT NOT NULL DEFAULT '', phone TEXT NOT NULL DEFAULT '', enabled "
                            "INTEGER NOT NULL DEFAULT 0, chosen INTEGER NOT NULL DEFAULT 0, unread INTEGER NOT NULL "
                            "DEFAULT 0, last_ts INTEGER NOT NULL DEFAULT 0, last_text TEXT NOT NULL DEFAULT '', "
                            "last_out INTEGER NOT NULL DEFAULT 0, pinned INTEGER NOT NULL DEFAULT 0, top_id INTEGER "
                            "NOT NULL DEFAULT 0, history INTEGER NOT NULL DEFAULT 0, photo_id INTEGER NOT NULL "
                            "DEFAULT 0);"
                            "INSERT INTO chats (id, kind, title) VALUES (7, 'user', 'Анна');")
                        .ok());
    }
    auto cache = telegram::TgStore::open(file);
    ASSERT_TRUE(cache.ok()) << cache.error().text();
    auto conn = store::Connection::open(file.string());
    auto row = conn->query_row("SELECT title, analyze, forum, muted FROM chats WHERE id = 7", {}, [](const store::Row& r) {
        return std::tuple(r.text(0), r.integer(1), r.integer(2), r.integer(3));
    });
    ASSERT_TRUE(row.ok()) << row.error().text();
    // The row survives and the new columns take their defaults: -1 for "analyze", 0 for "forum"
    // and "muted".
    EXPECT_EQ(*row, std::tuple(std::string("Анна"), std::int64_t{-1}, std::int64_t{0}, std::int64_t{0}));
    // The 15 columns of the older table and the five added ones.
    EXPECT_EQ(columns(*conn, "chats").size(), 20u);
}

TEST(TelegramCache, KeyValuesAreAbsentUntilWrittenAndThenReplaced) {
    test::TempDir data;
    auto cache = telegram::TgStore::open(data.path() / "telegram.sqlite");
    ASSERT_TRUE(cache.ok());
    auto& kv = **cache;
    // An absent key is a successful read without a value, not an error.
    EXPECT_EQ(kv.kv_get("proxy").value(), std::nullopt);
    ASSERT_TRUE(kv.kv_set("proxy", "socks5://a:1").ok());
    // Writing the same key again must replace the value, not fail on the existing row.
    ASSERT_TRUE(kv.kv_set("proxy", "socks5://b:2").ok());
    EXPECT_EQ(kv.kv_get("proxy").value(), "socks5://b:2");
}

TEST(TelegramCache, TheBuildsApplicationKeyIsReadStrictly) {
    // White space around either text is dropped, and one sign is allowed before the digits. The
    // number must fit 32 bits: 2147483648 is one more than the largest, 2147483647, and is
    // refused. A hash of nothing but white space counts as missing.
    const struct {
        std::string_view id, hash;
        std::optional<secrets::SavedApp> want;
    } cases[] = {
        {"12345678", "0123456789abcdef0123456789abcdef", secrets::SavedApp{12345678, "0123456789abcdef0123456789abcdef"}},
        {" 12345678\n", "  h  ", secrets::SavedApp{12345678, "h"}},
        {"+5", "h", secrets::SavedApp{5, "h"}},
        {"-5", "h", secrets::SavedApp{-5, "h"}},
        {"", "h", std::nullopt},
        {"5", " ", std::nullopt},
        {"+-5", "h", std::nullopt},
        {"++5", "h", std::nullopt},
        {"+", "h", std::nullopt},
        {"2147483648", "h", std::nullopt},
        {"12a", "h", std::nullopt},
        {"1 2", "h", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(telegram::app_key_from_texts(c.id, c.hash), c.want) << c.id;
}

}  // namespace
