// The room list: counts, the last message's line and the order of rooms.
#include "core/json/writer.hpp"
#include "tests/chat/store/cache_fixture.hpp"

namespace vrk::chat::test {
namespace {

// Checks what the cache derives for a room when it is read back: sort position, last line, unread
// and mention counts, members and peer address. Tests write through upsert_room, store_message,
// apply_redaction and mark_read_until, then read ChatRoom values through room() or rooms(). The
// fixture's now_ms clock is shared state: a room takes its creation time from it at upsert, so
// add() sets the clock before writing. That creation time stands in for the last activity as long
// as the room has no message to show.
class RoomList : public ChatCacheTest {
  protected:
    void add(const std::string& room_id, std::int64_t created, bool invite = false) {
        now_ms = created;
        ChatRoomInfo room;
        room.room_id = room_id;
        room.name = room_id;
        room.invite = invite;
        ASSERT_TRUE(*cache->upsert_room(room));
    }
    // The filter "1 = 1" holds for each row, so the ids come back in the cache's own order, which
    // is what the test compares.
    std::vector<std::string> order() {
        std::vector<std::string> ids;
        const auto rooms = cache->rooms("1 = 1", {});
        for (const auto& room : *rooms) ids.push_back(room.room_id);
        return ids;
    }
};

TEST_F(RoomList, InvitationsComeFirstThenTheLatestActivity) {
    add("!quiet", 500);
    add("!busy", 100);
    add("!invited", 50, true);
    add("!new", 300);
    store_message(text_message("$b", 400, "свежее", "!busy"));
    store_message(text_message("$q", 200, "старое", "!quiet"));
    // The invitation leads although its time, 50, is the lowest. The rest sort by 400, 300 and
    // 200: "!quiet" was created at 500, but its message at 200 replaces that time, so a room's
    // activity is not the larger of the two.
    EXPECT_EQ(order(), (std::vector<std::string>{"!invited", "!busy", "!new", "!quiet"}));
}

TEST_F(RoomList, ARoomWithoutMessagesShowsItsCreationAndNothingElse) {
    add("!empty", 1234);
    const ChatRoom room = cache->room("!empty")->value();
    EXPECT_EQ(room.last_ts, 1234);
    EXPECT_EQ(room.last_text, "");
    EXPECT_EQ(room.last_sender, "");
    EXPECT_EQ(room.last_sender_id, "");
    EXPECT_FALSE(room.last_mine);
    EXPECT_EQ(*cache->room("!unknown"), std::nullopt);
}

TEST_F(RoomList, TheLastLineIsTheNewestMessageNotDeleted) {
    add("!r", 1);
    MessageRow file = text_message("$file", 10, "", "!r");
    file.kind = "file";
    file.file_name = "смета.xlsx";
    file.mine = true;
    store_message(file);
    store_message(text_message("$gone", 20, "удалю", "!r"));
    // The deleted message at 20 is newer than the file at 10, so the last line has to step back to
    // the file.
    ASSERT_TRUE(cache->apply_redaction("$gone", 30).ok());

    ChatRoom room = cache->room("!r")->value();
    EXPECT_EQ(room.last_ts, 10);
    // A file with an empty body is shown by its name behind a paper clip.
    EXPECT_EQ(room.last_text, "📎 смета.xlsx");
    EXPECT_EQ(room.last_sender, "Анна");
    EXPECT_EQ(room.last_sender_id, "@anna=firma.ru:vorna");
    EXPECT_TRUE(room.last_mine);

    ASSERT_TRUE(cache->apply_redaction("$file", 40).ok());
    room = cache->room("!r")->value();
    // With both messages deleted, the time falls back to the creation at 1 and the text to empty.
    EXPECT_EQ(room.last_ts, 1);
    EXPECT_EQ(room.last_text, "");
}

TEST_F(RoomList, UnreadAndMentionsCountOthersMessagesAfterTheReadMark) {
    add("!r", 1);
    ASSERT_TRUE(cache->mark_read_until("!r", 100).ok());
    MessageRow at_mark = text_message("$at", 100, "на отметке", "!r");
    at_mark.mention = true;
    MessageRow own = text_message("$own", 90, "моё", "!r");
    own.mine = true;
    MessageRow mention = text_message("$m", 200, "@я глянь", "!r");
    mention.mention = true;
    // With the mark at 100, "$at" is not counted because its time equals the mark, and "$own" is
    // the reader's own. That leaves "$m" and "$p" unread, and "$m" as the one mention; the mention
    // flag on "$at" adds nothing.
    for (const auto& m : {at_mark, own, mention, text_message("$p", 210, "просто", "!r")})
        store_message(m);
    ChatRoom room = cache->room("!r")->value();
    EXPECT_EQ(room.unread, 2);
    EXPECT_EQ(room.mentions, 1);

    // Moving the mark to 205 passes "$m" at 200 and leaves "$p" at 210, which mentions nobody.
    ASSERT_TRUE(cache->mark_read_until("!r", 205).ok());
    room = cache->room("!r")->value();
    EXPECT_EQ(room.unread, 1);
    EXPECT_EQ(room.mentions, 0);
}

TEST_F(RoomList, MembersPeerAddressAndTheExternalMark) {
    ChatRoomInfo dm;
    dm.room_id = "!dm";
    dm.is_dm = true;
    dm.peer = "@oleg=partner.ru:vorna";
    dm.members = {Member{"@oleg=partner.ru:vorna", "Олег", "oleg@partner.ru", true, true}};
    ASSERT_TRUE(*cache->upsert_room(dm));
    ChatRoomInfo bot = dm;
    bot.room_id = "!bot";
    bot.peer = "@bot:vorna";
    // The peer's address is looked up among the members, so an empty list must give no address
    // even though a peer is set.
    bot.members = {};
    ASSERT_TRUE(*cache->upsert_room(bot));

    const ChatRoom room = cache->room("!dm")->value();
    EXPECT_EQ(room.peer_email, std::optional<std::string>("oleg@partner.ru"));
    EXPECT_EQ(room.members, dm.members);
    EXPECT_TRUE(room.external);
    EXPECT_EQ(cache->room("!bot")->value().peer_email, std::nullopt);
    // Comparing the whole text fixes key names and their order as well as values. The room has no
    // messages, so lastTs is the creation time from the fixture's clock.
    EXPECT_EQ(
        json::to_json_text(room),
        R"({"roomId":"!dm","name":"","isDm":true,"peer":"@oleg=partner.ru:vorna",)"
        R"("peerEmail":"oleg@partner.ru","members":[{"id":"@oleg=partner.ru:vorna","name":"Олег",)"
        R"("email":"oleg@partner.ru","joined":true,"external":true}],"invite":false,"inviter":"",)"
        R"("encrypted":false,"external":true,"unread":0,"mentions":0,"lastTs":1700000000000,)"
        R"("lastText":"","lastSender":"","lastSenderId":"","lastMine":false})");
}

TEST_F(RoomList, AStoredMemberListIsReadAsLeniently) {
    add("!r", 1);
    struct Case {
        const char* members;
        std::vector<Member> expected;
    };
    // A missing or null email, a missing "external" and an unknown key are tolerated. A missing or
    // non-boolean "joined", or text that is not JSON, empties the list instead of failing the
    // read.
    const Case cases[] = {
        {R"([{"id":"@a","name":"А","joined":true}])",
         {Member{"@a", "А", std::nullopt, true, false}}},
        {R"([{"id":"@a","name":"А","email":null,"joined":false,"x":1}])",
         {Member{"@a", "А", std::nullopt, false, false}}},
        {R"([{"id":"@a","name":"А","email":"a@b.ru"}])", {}},
        {R"([{"id":"@a","name":"А","joined":"да"}])", {}},
        {"не json", {}},
    };
    for (const auto& c : cases) {
        // The text goes in over a second connection because upsert_room takes typed members and
        // could not produce these malformed lists. The UPDATE needs no WHERE, as "!r" is the one
        // room here.
        auto conn = store::Connection::open(file().string()).value();
        ASSERT_TRUE(conn.execute("UPDATE rooms SET members = ?1", {c.members}).ok());
        EXPECT_EQ(cache->room("!r")->value().members, c.expected) << c.members;
    }
}

}  // namespace
}  // namespace vrk::chat::test
