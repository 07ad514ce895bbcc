// A chat cache in a fresh temporary folder, with a clock the test sets, and
// short builders of the rows the tests store.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "chat/store/chat_store.hpp"
#include "tests/support/temp_dir.hpp"

namespace vrk::chat::test {

// Gives each test a chat store over a database file in its own temporary folder, opened in SetUp.
// The helpers build rows with plain defaults, store them and read them back, turning failed
// results into test failures. A test can open the same file again through file(), either as a
// second store or as a bare connection.
class ChatCacheTest : public ::testing::Test {
  protected:
    void SetUp() override { cache = open_cache(); }

    std::filesystem::path file() const { return dir / "box_1.sqlite"; }

    // Returns null when opening fails, so callers that open the store themselves should check it.
    // EXPECT is used because ASSERT cannot leave a function that returns a value.
    std::shared_ptr<ChatStore> open_cache() {
        auto conn = store::Connection::open(file().string());
        EXPECT_TRUE(conn.ok());
        // The clock reads now_ms at each call, so a test moves time by assigning the field. It
        // captures the fixture, which must outlive the store.
        auto opened = ChatStore::open(std::move(conn).value(), [this] { return now_ms; });
        EXPECT_TRUE(opened.ok()) << opened.error().text();
        return opened.ok() ? std::move(opened).value() : nullptr;
    }

    static MessageRow text_message(std::string event_id, std::int64_t ts,
                                   std::string body = "привет",
                                   std::string room_id = "!room:vorna") {
        MessageRow m;
        m.event_id = std::move(event_id);
        m.room_id = std::move(room_id);
        m.sender = "@anna=firma.ru:vorna";
        m.sender_name = "Анна";
        m.ts = ts;
        m.kind = "text";
        m.body = std::move(body);
        return m;
    }

    void store_message(const MessageRow& m) {
        auto stored = cache->insert_message(m);
        ASSERT_TRUE(stored.ok()) << stored.error().text();
        // A false value fails too, not just an error. ASSERT leaves only this helper, and the
        // calling test runs on.
        ASSERT_TRUE(*stored);
    }

    ChatMessage read(const std::string& event_id) {
        auto found = cache->message(event_id);
        EXPECT_TRUE(found.ok() && found->has_value()) << event_id;
        // A missing message yields an empty ChatMessage after the failure is recorded, so the
        // caller's comparisons still run.
        return found.ok() && found->has_value() ? **found : ChatMessage{};
    }

    void add_room(std::string room_id) {
        ChatRoomInfo room;
        room.room_id = std::move(room_id);
        room.name = "Отдел";
        ASSERT_TRUE(cache->upsert_room(room).ok());
    }

    // Read through a connection of its own, as the write-ahead log allows.
    std::int64_t read_ts(const std::string& room_id) {
        auto conn = store::Connection::open(file().string()).value();
        return conn
            .query_row("SELECT read_ts FROM rooms WHERE room_id = ?1", {room_id},
                       [](const store::Row& r) { return r.integer(0); })
            .value();
    }

    // Declared before cache and so destroyed after it: the fixture lets go of the store before the
    // folder goes.
    vrk::test::TempDir dir;
    std::int64_t now_ms = 1'700'000'000'000;
    std::shared_ptr<ChatStore> cache;
};

}  // namespace vrk::chat::test
