// Editing, deleting and reacting through the commands: each change reaches the
// homeserver, is in the chat cache when the command answers, and is announced
// once as "chat-updated" of the room; a refused change touches nothing.
#include "tests/chats/messages/message_bed.hpp"

namespace vrk::test {
namespace {

// Each test runs a chat command as anna and compares two records of the result: the homeserver's
// timeline, through last_event(), and the cache, through cached(). SetUp connects first and then
// makes the room shared with ivan, whose id args() puts into each call. posted() places one
// message on both sides by hand, so no sync has to run between arranging and acting. The
// room_updates() counts then show how many announcements the command made.
class MessageChanges : public MessageBed {
protected:
    void SetUp() override {
        connect();
        room = room_with_ivan();
    }
    // A message on the server and in the cache, as the sync would leave it.
    std::string posted(const std::string& sender, const std::string& body) {
        // The server picks the event id, so the post has to come before the cache row that reuses
        // it; with two different ids a change on one side could not be matched on the other.
        const std::string id = server.post(room, sender, "m.room.message", Json{{"msgtype", "m.text"}, {"body", body}});
        // The last argument is true for anna's messages alone, which is what lets the edit tests
        // tell her own message from ivan's.
        chat::MessageRow row = message(id, 100, room, sender == anna);
        row.body = body;
        store(row);
        return id;
    }
    json::Value args(const std::string& event_id) {
        return {{"accountId", kBox}, {"roomId", room}, {"eventId", event_id}};
    }
    // Both layers of the lookup are dereferenced unchecked, so ask only for an event that has been
    // stored. The result is a copy: call again after a command to see its effect.
    chat::ChatMessage cached(const std::string& event_id) { return **cache->message(event_id); }
    Json last_event() { return server.timeline(room).back(); }

    std::string room;
};

TEST_F(MessageChanges, AnEditKeepsLeadingBlanksAndReachesServerAndCache) {
    const std::string own = posted(anna, "было");
    auto call = args(own);
    call["text"] = "  стало \n";
    EXPECT_EQ(ok("chat_edit", call), nullptr);

    // Only the end of the text is trimmed: "  стало \n" becomes "  стало". The plain body puts "*
    // " before it, so the star is followed by three spaces, one from the prefix and two from the
    // user.
    EXPECT_EQ(last_event()["content"], (Json{{"msgtype", "m.text"},
                                             {"body", "*   стало"},
                                             {"m.new_content", {{"msgtype", "m.text"}, {"body", "  стало"}}},
                                             {"m.relates_to", {{"rel_type", "m.replace"}, {"event_id", own}}}}));
    EXPECT_EQ(cached(own).body, "  стало");
    EXPECT_TRUE(cached(own).edited);
    EXPECT_EQ(room_updates(room), 1u);
}

TEST_F(MessageChanges, AnEditThatMayNotBeMadeSendsNothing) {
    const std::string own = posted(anna, "было");
    const std::string others = posted(ivan, "чужое");
    // Taken after both posts, so any event a refused edit might send would raise the count.
    const std::size_t events = server.timeline(room).size();
    struct Case { std::string event_id; const char* text; const char* error; };
    // The three cases are blank text for an own message, a message by ivan, and an event the cache
    // does not hold. The last gets the same error as somebody else's message, since ownership
    // cannot be shown for it.
    for (const auto& c : {Case{own, " \n\t", "чаты: пустое сообщение — чтобы убрать его, выберите «Удалить»"},
                          Case{others, "моё", "чаты: исправлять можно только свои сообщения"},
                          Case{"$not-cached", "моё", "чаты: исправлять можно только свои сообщения"}}) {
        auto call = args(c.event_id);
        call["text"] = c.text;
        EXPECT_EQ(failed("chat_edit", call), c.error);
    }
    EXPECT_EQ(server.timeline(room).size(), events);
    EXPECT_EQ(cached(own).body, "было");
    EXPECT_EQ(room_updates(room), 0u);
}

TEST_F(MessageChanges, ADeletionBlanksTheMessageAndOneNotCachedYetArrivesDeleted) {
    const std::string others = posted(ivan, "удалить");
    EXPECT_EQ(ok("chat_delete", args(others)), nullptr);
    EXPECT_EQ(last_event()["type"], "m.room.redaction");
    EXPECT_EQ(last_event()["redacts"], others);
    EXPECT_TRUE(cached(others).deleted);
    EXPECT_EQ(cached(others).body, "");

    // Posted to the server alone, so the cache has no row when the deletion runs. The later
    // store() plays the sync bringing the message in, and the row must come out deleted although
    // it was written as an ordinary one.
    const std::string later = server.post(room, ivan, "m.room.message", Json{{"msgtype", "m.text"}, {"body", "позже"}});
    EXPECT_EQ(ok("chat_delete", args(later)), nullptr);
    store(message(later, 200, room));
    EXPECT_TRUE(cached(later).deleted);
    // One announcement for each deletion, including the one that had no cached row to change.
    EXPECT_EQ(room_updates(room), 2u);
}

TEST_F(MessageChanges, ARefusedDeletionIsNamedAndChangesNothing) {
    const std::string others = posted(ivan, "не трогать");
    // The refusal's own "error" text must come through behind the command's prefix, not the bare
    // status or errcode.
    server.fail_next("/redact/", 403, Json{{"errcode", "M_FORBIDDEN"}, {"error", "нет прав"}});
    EXPECT_EQ(failed("chat_delete", args(others)), "чаты: не удалось удалить: нет прав");
    EXPECT_FALSE(cached(others).deleted);
    EXPECT_EQ(room_updates(room), 0u);
}

TEST_F(MessageChanges, AReactionTogglesAndLeavesOtherKeysAndOtherUsersAlone) {
    const std::string target = posted(ivan, "ура");
    // Ivan's reaction goes straight into the cache under its own event id. It gives the later
    // removal a second sender on the same key that must survive.
    ASSERT_TRUE(cache->insert_reaction("$ivans", room, target, "👍", ivan, 1).ok());
    auto react = [&](const char* key) {
        auto call = args(target);
        call["key"] = key;
        EXPECT_EQ(ok("chat_react", call), nullptr);
    };
    react("👍");
    EXPECT_EQ(last_event()["content"],
              (Json{{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", target}, {"key", "👍"}}}}));
    // Kept before the next reaction is sent, because last_event() then moves on to the heart.
    const std::string mine = last_event()["event_id"];
    react("❤️");
    // The second thumbs-up finds anna's earlier one and redacts that event instead of sending
    // another annotation.
    react("👍");
    EXPECT_EQ(last_event()["type"], "m.room.redaction");
    EXPECT_EQ(last_event()["redacts"], mine);

    // After adding 👍, adding ❤️ and removing 👍, the first group holds ivan alone and the second is
    // anna's. Each of the three steps announced the room once.
    const auto groups = cached(target).reactions;
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].key, "👍");
    EXPECT_EQ(groups[0].senders, std::vector<std::string>{ivan});
    EXPECT_EQ(groups[1].key, "❤️");
    EXPECT_TRUE(groups[1].mine);
    EXPECT_EQ(room_updates(room), 3u);
}

TEST_F(MessageChanges, AnUnknownRoomIsNotFound) {
    const std::string own = posted(anna, "было");
    auto call = args(own);
    // The event is a real, cached one of anna's, so the room id alone must cause the refusal.
    call["roomId"] = "!elsewhere:vorna.test";
    EXPECT_EQ(failed("chat_delete", call), "не найдено: чат");
}

}  // namespace
}  // namespace vrk::test
