// Room rows and their fingerprint, receipts and read marks, the pagination
// state, and the data features attach to stored messages.
#include "tests/chat/store/cache_fixture.hpp"

namespace vrk::chat::test {
namespace {

// Exercises the per-room rows of the cache: the stored fingerprint that decides whether a refresh
// writes, read marks, receipts, the pagination state and the extras attached to messages. Tests
// act through the cache's methods and check either through its readers or, where the exact stored
// form matters, with SQL through stored(). Several rules depend on order: receipts and read marks
// move forward, and the first start recorded for history loading stays until it is set explicitly.
// Both helpers hand out fresh values, so one step's changes do not leak into the next.
class RoomRows : public ChatCacheTest {
  protected:
    // Opens its own connection to the cache's file, so it sees what was written to the database
    // and not what the cache object would report. It returns the first column of the first row as
    // text, which is why the queries here join several values into one column.
    std::string stored(const std::string& sql) {
        auto conn = store::Connection::open(file().string()).value();
        return conn.query_row(sql, {}, [](const store::Row& r) { return r.text(0); }).value();
    }

    // The quotes in the first name test JSON escaping, and the second member without an email
    // tests that it is written as null.
    static ChatRoomInfo group_room() {
        ChatRoomInfo room;
        room.room_id = "!g:vorna";
        room.name = "Отдел";
        room.members = {Member{"@anna=firma.ru:vorna", "Анна \"А\"", "anna@firma.ru", true, false},
                        Member{"@bot:vorna", "Бот", std::nullopt, false, true}};
        return room;
    }
};

TEST_F(RoomRows, TheFingerprintAndTheMembersAreStoredInTheirFixedForm) {
    ChatRoomInfo room;
    room.room_id = "!e:vorna";
    room.name = "Тайная";
    room.encrypted = true;
    ASSERT_TRUE(*cache->upsert_room(room));
    // The parts, separated by "|", are name, direct flag, peer, members as JSON, invite, inviter
    // and encrypted. Changing their order or form would make stored fingerprints differ from newly
    // computed ones, so unchanged rooms would be written again.
    EXPECT_EQ(stored("SELECT sig FROM rooms WHERE room_id = '!e:vorna'"),
              "Тайная|false||[]|false||true");

    ASSERT_TRUE(*cache->upsert_room(group_room()));
    EXPECT_EQ(
        stored("SELECT members FROM rooms WHERE room_id = '!g:vorna'"),
        R"([{"id":"@anna=firma.ru:vorna","name":"Анна \"А\"","email":"anna@firma.ru","joined":true,)"
        R"("external":false},{"id":"@bot:vorna","name":"Бот","email":null,"joined":false,"external":true}])");
}

TEST_F(RoomRows, ARefreshWritesOnlyWhenAFingerprintValueChangedAndKeepsTheRowsState) {
    now_ms = 1000;
    ASSERT_TRUE(*cache->upsert_room(group_room()));
    ASSERT_TRUE(cache->mark_read_until("!g:vorna", 77).ok());
    ASSERT_TRUE(cache->set_back_pagination("!g:vorna", "t5", false).ok());
    // The clock moves so that a rewritten creation time would show up as 2000 in the last check.
    now_ms = 2000;
    EXPECT_FALSE(*cache->upsert_room(group_room()));

    // One entry for each fingerprint part, with two for members: a changed flag and a changed
    // order, since the list is compared as ordered text.
    const std::vector<std::pair<const char*, void (*)(ChatRoomInfo&)>> changes = {
        {"name", [](ChatRoomInfo& r) { r.name = "Новое имя"; }},
        {"direct", [](ChatRoomInfo& r) { r.is_dm = true; }},
        {"peer", [](ChatRoomInfo& r) { r.peer = "@bot:vorna"; }},
        {"joined flag", [](ChatRoomInfo& r) { r.members[1].joined = true; }},
        {"member order", [](ChatRoomInfo& r) { std::swap(r.members[0], r.members[1]); }},
        {"invite", [](ChatRoomInfo& r) { r.invite = true; }},
        {"inviter", [](ChatRoomInfo& r) { r.inviter = "Анна"; }},
        {"encrypted", [](ChatRoomInfo& r) { r.encrypted = true; }},
    };
    for (const auto& [what, change] : changes) {
        ChatRoomInfo room = group_room();
        change(room);
        EXPECT_TRUE(*cache->upsert_room(room)) << what;
        EXPECT_FALSE(*cache->upsert_room(room)) << what;
        // Going back to the base room is itself a change, so it must report a write. It also gives
        // the next entry the same starting point, so that each one differs in a single value.
        ASSERT_TRUE(*cache->upsert_room(group_room())) << what;
    }
    // After sixteen writes, two for each of the eight entries, the creation time, read mark and
    // pagination token from before the loop must still be there.
    EXPECT_EQ(stored("SELECT created || ' ' || read_ts || ' ' || prev_batch FROM rooms"),
              "1000 77 t5");
}

TEST_F(RoomRows, ForgettingARoomTakesEverythingOfItButTheQueuedChanges) {
    ASSERT_TRUE(*cache->upsert_room(group_room()));
    store_message(text_message("$m", 10, "текст", "!g:vorna"));
    store_message(text_message("$keep", 10, "другая комната", "!other:vorna"));
    ASSERT_TRUE(cache->insert_reaction("$r", "!g:vorna", "$m", "👍", "@b:vorna", 11).ok());
    ASSERT_TRUE(cache->set_receipt("!g:vorna", "@b:vorna", "$m", 12).ok());
    // No message "$unknown" is cached, so this edit waits in the pending table.
    ASSERT_TRUE(cache->apply_edit("$unknown", "правка", 13).ok());

    ASSERT_TRUE(cache->forget_room("!g:vorna").ok());
    // The digits count rooms, messages, reactions, receipts and pending changes, in that order.
    // The remaining message is "$keep" from the other room, and the remaining pending change is
    // the queued edit.
    EXPECT_EQ(stored("SELECT (SELECT COUNT(*) FROM rooms) || (SELECT COUNT(*) FROM messages) || "
                     "(SELECT COUNT(*) FROM reactions) || (SELECT COUNT(*) FROM receipts) || "
                     "(SELECT COUNT(*) FROM pending)"),
              "01001");
    // The forgotten text must leave the search as well, not just the messages table.
    EXPECT_TRUE(cache->search(std::nullopt, "текст", 10)->empty());
}

TEST_F(RoomRows, ReceiptsOnlyMoveForwardAndTakeTheTimeOfACachedMessage) {
    store_message(text_message("$m", 500, "текст", "!g:vorna"));
    const auto receipt = [&] {
        return stored("SELECT event_id || ' ' || ts FROM receipts WHERE user_id = '@b'");
    };

    ASSERT_TRUE(cache->set_receipt("!g:vorna", "@b", "$m", 900).ok());
    // The time passed in is 900, but "$m" is cached with 500, and the message's own time wins.
    EXPECT_EQ(receipt(), "$m 500");
    // An event that is not cached takes the time passed in. Here 400 is behind 500, so the receipt
    // stays where it was; the next call shows that an equal time is enough to replace the event.
    ASSERT_TRUE(cache->set_receipt("!g:vorna", "@b", "$unknown", 400).ok());
    EXPECT_EQ(receipt(), "$m 500");
    ASSERT_TRUE(cache->set_receipt("!g:vorna", "@b", "$same-time", 500).ok());
    EXPECT_EQ(receipt(), "$same-time 500");
    ASSERT_TRUE(cache->set_receipt("!g:vorna", "@b", "$newer", 700).ok());
    EXPECT_EQ(receipt(), "$newer 700");
}

TEST_F(RoomRows, TheReadMarkNeverMovesBack) {
    ASSERT_TRUE(*cache->upsert_room(group_room()));
    store_message(text_message("$m", 300, "текст", "!g:vorna"));
    // As with receipts, the cached message's 300 is taken over the 999 passed in, while the
    // unknown event below falls back to its argument, 400.
    ASSERT_TRUE(cache->mark_read_to_event("!g:vorna", "$m", 999).ok());
    EXPECT_EQ(read_ts("!g:vorna"), 300);
    ASSERT_TRUE(cache->mark_read_to_event("!g:vorna", "$unknown", 400).ok());
    EXPECT_EQ(read_ts("!g:vorna"), 400);
    ASSERT_TRUE(cache->mark_read_until("!g:vorna", 100).ok());
    EXPECT_EQ(read_ts("!g:vorna"), 400);
}

TEST_F(RoomRows, WhereHistoryLoadingStartsIsFixedOnce) {
    EXPECT_EQ(*cache->back_pagination("!unknown:vorna"), BackPagination{});
    ASSERT_TRUE(*cache->upsert_room(group_room()));

    // Starting without a token means there is nothing older to load, so the state is already done.
    // That counts as fixed, and the later "t1" must not reopen it.
    ASSERT_TRUE(cache->init_back_pagination("!g:vorna", std::nullopt).ok());
    EXPECT_EQ(*cache->back_pagination("!g:vorna"), (BackPagination{std::nullopt, true}));
    ASSERT_TRUE(cache->init_back_pagination("!g:vorna", "t1").ok());
    EXPECT_EQ(*cache->back_pagination("!g:vorna"), (BackPagination{std::nullopt, true}));

    // The explicit setter may replace a fixed start; the init call after it still may not.
    ASSERT_TRUE(cache->set_back_pagination("!g:vorna", "t2", false).ok());
    ASSERT_TRUE(cache->init_back_pagination("!g:vorna", "t3").ok());
    EXPECT_EQ(*cache->back_pagination("!g:vorna"), (BackPagination{"t2", false}));
}

TEST_F(RoomRows, ExtrasKeepAMediaSourceTheMessageHasAndOverwriteTheRest) {
    MessageRow m = text_message("$m", 10);
    m.media = R"({"url":"mxc://vorna/own"})";
    m.mail = R"({"subject":"старое"})";
    store_message(m);

    // The message has its own media source, so the one passed here is ignored. The other values
    // are written as given, and an empty string clears the old mail.
    ASSERT_TRUE(
        cache->set_message_extras("$m", R"({"url":"mxc://vorna/src"})", "", "", R"({"from":"$o"})")
            .ok());
    ChatMessage read_back = read("$m");
    EXPECT_EQ(cache->media_of("$m")->media, m.media);
    EXPECT_EQ(read_back.mail, "");
    EXPECT_EQ(read_back.fwd, R"({"from":"$o"})");

    // Unlike the extras, set_media replaces the source even with an empty one.
    ASSERT_TRUE(cache->set_media("$m", "", R"({"duration":3})").ok());
    EXPECT_EQ(*cache->media_of("$m"), (MediaOf{"", R"({"duration":3})"}));
    ASSERT_TRUE(cache->set_mail_ref("$m", R"({"subject":"новое"})").ok());
    EXPECT_EQ(read("$m").mail, R"({"subject":"новое"})");
    // An update for a message that is not cached succeeds without effect, so callers need not
    // check first.
    EXPECT_TRUE(cache->set_media("$absent", "x", "y").ok());
}

TEST_F(RoomRows, TheLastMessageCountsDeletedOnes) {
    EXPECT_EQ(*cache->last_message("!room:vorna"), std::nullopt);
    store_message(text_message("$a", 10));
    store_message(text_message("$b", 20));
    ASSERT_TRUE(cache->apply_redaction("$b", 30).ok());
    // "$b" stays the last message after its deletion, unlike in the room list, whose last line
    // skips deleted messages.
    EXPECT_EQ(*cache->last_message("!room:vorna"), (LastMessage{"$b", 20}));
}

}  // namespace
}  // namespace vrk::chat::test
