// Removing a chat: for everybody the others go first (a refusal leaves the
// chat as it was), for the user alone nobody is removed; either way the room
// is left, its cache rows and its direct-chat entry dropped, and the list
// told to read again.
#include <gtest/gtest.h>

#include "chat/client/chat_removal.hpp"
#include "chat/client/sent_messages.hpp"
#include "tests/chat/send/send_bed.hpp"

namespace vrk::chat::test {
namespace {

TEST(ChatRemovalTest, ForEverybodyRemovesTheOthersThenDropsTheChat) {
    SendBed bed;
    const std::string room = bed.own_direct_chat();
    const std::string olga = bed.server.add_user("olga=firma.ru");
    bed.server.invite(room, bed.anna, olga);  // a pending invitation goes too
    bed.sync();
    bed.client->dm_rooms().put(bed.boris, room);
    auto sent = bed.run(send_text(*bed.client, room, "прощай", std::nullopt, {}));
    ASSERT_TRUE(sent.ok()) << sent.error().text();
    const std::size_t told = bed.rooms_changed();

    auto removed = bed.run(remove_chat(*bed.client, room, true));
    ASSERT_TRUE(removed.ok()) << removed.error().text();

    const auto kicks = bed.server.requests_to("POST", "/kick");
    ASSERT_EQ(kicks.size(), 2u);
    for (const auto& kick : kicks) EXPECT_EQ(Json::parse(kick.body)["reason"], "чат удалён");
    EXPECT_EQ(bed.membership(room, bed.boris), "leave");
    EXPECT_EQ(bed.membership(room, olga), "leave");
    EXPECT_EQ(bed.membership(room, bed.anna), "leave");
    EXPECT_EQ(bed.cache->room(room).value(), std::nullopt);
    EXPECT_EQ(bed.cache->message(sent->event_id).value(), std::nullopt);
    EXPECT_EQ(bed.client->dm_rooms().find(bed.boris), std::nullopt);
    EXPECT_EQ(bed.rooms_changed(), told + 1);
}

TEST(ChatRemovalTest, AnEqualPartnerCannotBeRemovedAndNothingChanges) {
    SendBed bed;
    // Boris made the room: Anna has no power to remove him.
    const std::string room = bed.joined_room(Json{{"is_direct", true}});
    auto removed = bed.run(remove_chat(*bed.client, room, true));
    ASSERT_FALSE(removed.ok());
    EXPECT_EQ(removed.error().text(), "чаты: " + std::string(kForbiddenForAll));
    EXPECT_EQ(bed.membership(room, bed.anna), "join");
    EXPECT_NE(bed.cache->room(room).value(), std::nullopt);
    EXPECT_EQ(bed.rooms_changed(), 0u);
}

TEST(ChatRemovalTest, OnlyTheUserLeavesWhenNotForEverybodyOrNotJoined) {
    SendBed bed;
    const std::string mine = bed.own_group();
    const std::string invited = bed.server.create_room(bed.ivan);
    bed.server.invite(invited, bed.ivan, bed.anna);
    bed.sync();  // an outsider's invitation stays pending

    ASSERT_TRUE(bed.run(remove_chat(*bed.client, mine, false)).ok());
    ASSERT_TRUE(bed.run(remove_chat(*bed.client, invited, true)).ok());  // declined by leaving
    EXPECT_TRUE(bed.server.requests_to("POST", "/kick").empty());
    EXPECT_EQ(bed.membership(mine, bed.boris), "join");
    EXPECT_EQ(bed.membership(mine, bed.anna), "leave");
    EXPECT_EQ(bed.membership(invited, bed.anna), "leave");

    auto unknown = bed.run(remove_chat(*bed.client, "!нет:vorna.test", false));
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error().text(), "не найдено: чат");
}

}  // namespace
}  // namespace vrk::chat::test
