// The page's chat list and badge from real chat caches: which mailboxes'
// rooms are listed or counted, the order of invitations and activity across
// mailboxes, what a room's counts and last line are, and the user's marks.
#include <filesystem>

#include "chat/store/chat_store.hpp"
#include "tests/chats/people/chats_bed.hpp"

namespace vrk::test {
namespace {

// Later than any room's creation time, so rooms with messages sort by them.
constexpr std::int64_t T = 4'000'000'000'000;

// Rooms, messages and statuses are written directly into the caches and the chat state, then read
// back through the chat_rooms and chat_unread commands, so each test decides exactly what a
// mailbox holds and whether it is connected.
class RoomList : public ChatsBed {
protected:
    // Both the result and the pointer in it are dereferenced unchecked, so the id must belong to a
    // mailbox whose cache opens; "e" below must not be passed here.
    chat::ChatStore& cache(const std::string& id) { return **chats->cache_for(id); }

    // A failed ASSERT leaves just this helper, not the calling test, which then runs on without
    // the room. The same holds for message().
    void room(const std::string& id, const std::string& room_id, const std::string& name, bool invite = false) {
        chat::ChatRoomInfo info;
        info.room_id = room_id;
        info.name = name;
        info.invite = invite;
        ASSERT_TRUE(cache(id).upsert_room(info).ok());
    }
    void message(const std::string& id, const std::string& room_id, const std::string& event_id, std::int64_t ts,
                 bool mine = false, bool mention = false, bool deleted = false) {
        chat::MessageRow m;
        m.event_id = event_id;
        m.room_id = room_id;
        // An own message is sent under the mailbox's id, "@a=corp.ru:corp.ru" for "a"; the others
        // come from one fixed sender.
        m.sender = mine ? "@" + id + "=corp.ru:corp.ru" : "@boris=corp.ru:corp.ru";
        m.sender_name = mine ? "Я" : "Борис";
        m.ts = ts;
        m.kind = "text";
        m.body = "сообщение " + event_id;
        m.mine = mine;
        m.mention = mention;
        m.deleted = deleted;
        ASSERT_TRUE(cache(id).insert_message(m).ok());
    }
    // Sets the state text and makes no connection, so a mailbox can have a status to show while it
    // has no client.
    void status(const std::string& id, const char* state) {
        chats->update_status(id, [&](chats::ChatBoxStatus& s) { s.state = state; });
    }
    // Each entry is the account id and the room name, so one comparison checks the order and which
    // mailbox a room came from.
    std::vector<std::string> listed() {
        std::vector<std::string> rooms;
        for (const auto& item : answered(app, "chat_rooms"))
            rooms.push_back(item["accountId"].get<std::string>() + " " + item["name"].get<std::string>());
        return rooms;
    }
    std::int64_t unread() { return answered(app, "chat_unread").get<std::int64_t>(); }
};

TEST_F(RoomList, NothingShownAnswersAnEmptyListAndZero) {
    EXPECT_EQ(answered(app, "chat_rooms"), json::Value::array());
    EXPECT_EQ(unread(), 0);
    mailbox("a");
    mailbox("b");
    room("a", "!r:corp.ru", "Отдел");
    // This message is unread, so a zero below means the mailbox was left out, not that there was
    // nothing to count.
    message("a", "!r:corp.ru", "$1", T);
    status("b", "none");
    EXPECT_EQ(answered(app, "chat_rooms"), json::Value::array()) << "no connection and no status worth showing";
    EXPECT_EQ(unread(), 0);
}

TEST_F(RoomList, ShownMailboxesInterleaveAndInvitationsComeFirst) {
    for (const char* id : {"a", "b", "c", "d"}) mailbox(id);
    connect("a", "token-a");
    status("b", "relogin");  // no connection: listed, never counted
    status("c", "off");
    // An invitation without messages and one with a message at T + 1: the second is listed first,
    // and both stand above joined rooms with later times, such as T + 300.
    room("a", "!old-invite:corp.ru", "Приглашение 1", true);
    room("a", "!new-invite:corp.ru", "Приглашение 2", true);
    message("a", "!new-invite:corp.ru", "$n", T + 1);
    room("a", "!a1:corp.ru", "А-поздний");
    message("a", "!a1:corp.ru", "$a1", T + 300);
    room("b", "!b1:corp.ru", "Б-средний");
    message("b", "!b1:corp.ru", "$b1", T + 200);
    room("a", "!a2:corp.ru", "А-ранний");
    message("a", "!a2:corp.ru", "$a2", T + 100);
    room("b", "!b2:corp.ru", "Б-ранний");
    message("b", "!b2:corp.ru", "$b2", T + 100);
    // T + 500 is the latest time here, so a room of "c" (switched off) or "d" (no status, no
    // connection) that slipped in would head the joined rooms.
    for (const char* hidden : {"c", "d"}) {
        room(hidden, "!h:corp.ru", "Скрытая");
        message(hidden, "!h:corp.ru", "$h", T + 500);
    }

    EXPECT_EQ(listed(), (std::vector<std::string>{"a Приглашение 2", "a Приглашение 1", "a А-поздний", "b Б-средний",
                                                  "a А-ранний", "b Б-ранний"}))
        << "equal times keep the order of the mailboxes";
    // One message in each of a's joined rooms makes 2; with b's two and the one in the invitation
    // it would be 5.
    EXPECT_EQ(unread(), 2) << "a's two joined rooms; b's rooms and the invitations are not counted";

    // A directory stands where the database file belongs, so opening the cache fails. It has to
    // exist before anything asks for e's cache.
    std::filesystem::create_directories(data.path() / "chats" / "e.sqlite");  // no cache can be opened there
    mailbox("e");
    status("e", "connecting");
    EXPECT_FALSE(refused(app, "chat_rooms", json::Value::object()).empty()) << "no partial list";
    // The connection is handed a's cache because e has none that opens. Now e counts as connected,
    // and the total still stays 2.
    connect("e", "token-e", {}, *chats->cache_for("a"));
    EXPECT_EQ(unread(), 2) << "the badge leaves out a cache it cannot open";
}

TEST_F(RoomList, ARoomsCountsLastLineAndMarks) {
    mailbox("a");
    connect("a", "token-a");
    room("a", "!g:corp.ru", "Отдел");
    message("a", "!g:corp.ru", "$read", T);
    ASSERT_TRUE(cache("a").mark_read_until("!g:corp.ru", T).ok());  // a message at the mark is read
    // With the mark at T, the five messages at T + 1 to T + 5 and the deleted one at T + 20 give 6
    // unread, and $u3 gives the single mention.
    for (int i = 1; i <= 5; ++i) message("a", "!g:corp.ru", "$u" + std::to_string(i), T + i, false, i == 3);
    message("a", "!g:corp.ru", "$gone", T + 20, false, false, true);
    room("a", "!empty:corp.ru", "Пустая");
    chats->update_chat_list([](chat::ChatsFile& list) {
        list.muted = {"a|!g:corp.ru"};
        // The pin is the zero-based place of the room's first entry: 1 here, although an entry
        // without a room stands before it and a duplicate follows.
        list.pinned = {"a|!other:corp.ru", "a|!g:corp.ru", "a|!g:corp.ru"};
        list.favorite = {"a|!g:corp.ru"};
    });

    // The raw text is kept because the comparison below also covers the order of the keys.
    const std::string raw = app.call_and_wait("chat_rooms").json;
    const auto rooms = json::Value::parse(raw);
    ASSERT_EQ(rooms.size(), 2u);
    // If the room is absent or its first keys differ, find gives npos and substr throws, which
    // fails the test.
    const std::string group = raw.substr(raw.find(R"({"accountId":"a","accountEmail":"a@corp.ru","muted":true)"));
    // The first closing brace ends the room, since none of its values is an object.
    EXPECT_EQ(group.substr(0, group.find('}') + 1),
              R"({"accountId":"a","accountEmail":"a@corp.ru","muted":true,"pin":1,"favorite":true,"roomId":"!g:corp.ru",)"
              R"("name":"Отдел","isDm":false,"peer":"","peerEmail":null,"members":[],"invite":false,"inviter":"",)"
              R"("encrypted":false,"external":false,"unread":6,"mentions":1,"lastTs":)" +
                  std::to_string(T + 5) +
                  R"(,"lastText":"сообщение $u5","lastSender":"Борис","lastSenderId":"@boris=corp.ru:corp.ru","lastMine":false})")
        << "the deleted newest message is not the last line, though it is unread";
    const auto& empty = rooms[0]["roomId"] == "!empty:corp.ru" ? rooms[0] : rooms[1];
    EXPECT_EQ(empty["lastText"], "");
    EXPECT_EQ(empty["lastSenderId"], "");
    EXPECT_EQ(empty["unread"], 0);
    EXPECT_TRUE(empty["pin"].is_null());

    EXPECT_EQ(unread(), 1) << "muted: only the mention counts";
    chats->update_chat_list([](chat::ChatsFile& list) { list.muted.clear(); });
    EXPECT_EQ(unread(), 6);
}

}  // namespace
}  // namespace vrk::test
