// Sending a text: what reaches the homeserver (reply, mentions) and what the
// cache holds at once, refusals that cache nothing, and the direct chat's
// partner invited back only where one has left.
#include <gtest/gtest.h>

#include "chat/client/sent_messages.hpp"
#include "tests/chat/send/send_bed.hpp"

namespace vrk::chat::test {
namespace {

// Sends texts through the client and checks the outcome in three places: the homeserver's timeline
// and request log, the cached rows, and the notices raised. The tests that send start from a room
// helper of SendBed, which syncs and then clears the notices, so what is counted later comes from
// the sending itself. One test builds the message content directly and needs neither server nor
// cache.
TEST(SendTextTest, AReplyWithMentionsReachesTheServerAndTheCacheAtOnce) {
    SendBed bed;
    const std::string room = bed.own_group();
    const std::string asked = bed.server.post(room, bed.boris, "m.room.message", {{"msgtype", "m.text"}, {"body", "Когда?"}});

    // Boris is listed twice and "не id" is no user id, so the server gets a sorted list of two ids
    // without repeats. "@room" is not a user either: it becomes the separate room flag.
    auto sent = bed.run(send_text(*bed.client, room, "Завтра в 10", asked,
                                  {bed.boris, "не id", bed.boris, "@room", "@bob:vorna.test"}));
    ASSERT_TRUE(sent.ok()) << sent.error().text();

    const Json content = bed.event(room, sent->event_id)["content"];
    EXPECT_EQ(content["body"], "Завтра в 10");
    EXPECT_EQ(content["m.relates_to"]["m.in_reply_to"]["event_id"], asked);
    EXPECT_EQ(content["m.mentions"], (Json{{"user_ids", {"@bob:vorna.test", bed.boris}}, {"room", true}}));
    EXPECT_FALSE(content.contains("format"));

    EXPECT_TRUE(sent->mine);
    EXPECT_EQ(sent->kind, "text");
    EXPECT_EQ(sent->sender, bed.anna);
    EXPECT_EQ(sent->sender_name, "Анна");
    EXPECT_EQ(sent->reply_to, asked);
    // Exactly one: the send announces the change itself, without waiting for a sync.
    EXPECT_EQ(bed.rooms_changed(), 1u);
    auto cached = bed.cache->message(sent->event_id);
    ASSERT_TRUE(cached.ok() && cached->has_value());
    EXPECT_EQ((*cached)->body, "Завтра в 10");

    // The same event coming back with the sync keeps the row as written.
    bed.sync();
    const ChatMessage after = bed.cache->message(sent->event_id).value().value();
    // The time is compared with the row read before the sync, so the returning event must not
    // replace it and move the message in the list.
    EXPECT_EQ(after.ts, (*cached)->ts);
    EXPECT_EQ(after.sender_name, "Анна");
    EXPECT_TRUE(after.mine);
    EXPECT_TRUE(after.reply.has_value());  // the answered message is cached by now
}

TEST(SendTextTest, TheContentCarriesMentionsOnlyWhenThereAreAny) {
    struct Case {
        const char* name;
        std::vector<std::string> mentions;
        Json expected;  // null: no "m.mentions"
    };
    // A lone "@" and a bare "room" are both dropped, so only the exact "@room" addresses everyone.
    // In the last case "@b:x.ru" comes first and twice, yet the result is "@a:x.ru", "@b:x.ru".
    const std::vector<Case> cases = {
        {"none", {}, nullptr},
        {"only junk", {"иван", "@", "room"}, nullptr},
        {"the room", {"@room"}, Json{{"room", true}}},
        {"twice and junk", {"@b:x.ru", "нет", "@a:x.ru", "@b:x.ru"}, Json{{"user_ids", {"@a:x.ru", "@b:x.ru"}}}},
    };
    for (const auto& c : cases) {
        // An empty reply id means no reply, so no relation may appear in the content.
        auto content = text_message_content("текст", "", c.mentions);
        ASSERT_TRUE(content.ok()) << c.name;
        EXPECT_FALSE(content->contains("m.relates_to")) << c.name;
        if (c.expected.is_null())
            EXPECT_FALSE(content->contains("m.mentions")) << c.name;
        else
            EXPECT_EQ((*content)["m.mentions"], c.expected) << c.name;
    }
}

TEST(SendTextTest, RefusalsLeaveTheCacheAlone) {
    SendBed bed;
    const std::string room = bed.own_group();
    // Counted after own_group, so whatever making the room left in the timeline is not mistaken
    // for a sent message.
    const std::size_t before = bed.server.timeline(room).size();

    // A malformed reply id fails the whole send; the text is not sent as an ordinary message
    // instead.
    auto bad_reply = bed.run(send_text(*bed.client, room, "текст", "не-событие", {}));
    ASSERT_FALSE(bad_reply.ok());
    EXPECT_EQ(bad_reply.error().kind(), CoreError::Kind::Chat);

    auto unknown = bed.run(send_text(*bed.client, "!нет:vorna.test", "текст", std::nullopt, {}));
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error().text(), "не найдено: чат");

    // The server's own explanation reaches the user behind the "чаты: " prefix, in place of the
    // bare status or errcode.
    bed.server.fail_next("/send/", 403, Json{{"errcode", "M_FORBIDDEN"}, {"error", "You are muted"}});
    auto refused = bed.run(send_text(*bed.client, room, "текст", std::nullopt, {}));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text(), "чаты: You are muted");

    // Checked once for all three refusals: no new event, no cached row and no notice.
    EXPECT_EQ(bed.server.timeline(room).size(), before);
    auto rows = bed.cache->messages_before(room, std::nullopt, 10);
    ASSERT_TRUE(rows.ok());
    EXPECT_TRUE(rows->empty());
    EXPECT_EQ(bed.rooms_changed(), 0u);
}

TEST(SendTextTest, TheDirectChatPartnerIsInvitedBackOnlyWhenGone) {
    SendBed bed;
    const std::string direct = bed.own_direct_chat();
    const std::string group = bed.own_group();

    ASSERT_TRUE(bed.run(send_text(*bed.client, direct, "на месте?", std::nullopt, {})).ok());
    // own_group has invited Boris by now, but on the server object itself, so the request log
    // holds only what the client asks for.
    EXPECT_TRUE(bed.server.requests_to("POST", "/invite").empty());

    bed.server.leave(direct, bed.boris);
    bed.server.leave(group, bed.boris);
    // The departures happen on the server; this sync is how the client can learn of them before it
    // sends.
    bed.sync();
    ChatRoomInfo group_row;  // a group room's row may name someone too
    group_row.room_id = group;
    group_row.peer = bed.boris;
    ASSERT_TRUE(bed.cache->save_room(group_row).ok());
    // The group goes first: its row names Boris as peer and he has left, yet the log must stay
    // empty. A peer alone is no reason to invite.
    ASSERT_TRUE(bed.run(send_text(*bed.client, group, "всем", std::nullopt, {})).ok());
    EXPECT_TRUE(bed.server.requests_to("POST", "/invite").empty());
    ASSERT_TRUE(bed.run(send_text(*bed.client, direct, "вернись", std::nullopt, {})).ok());
    // The log covers the whole test, so a count of one belongs to this last send.
    EXPECT_EQ(bed.server.requests_to("POST", "/invite").size(), 1u);
    EXPECT_EQ(bed.membership(direct, bed.boris), "invite");
}

}  // namespace
}  // namespace vrk::chat::test
