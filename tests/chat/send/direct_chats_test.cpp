// Direct chats by mail address: one room per person however the address is
// written and however many ask at once, the external marker for outsiders,
// the own address refused, a pending invitation taken up, and a removed chat
// never offered again.
#include <gtest/gtest.h>

#include "chat/client/chat_removal.hpp"
#include "chat/client/direct_chats.hpp"
#include "tests/chat/send/send_bed.hpp"

namespace vrk::chat::test {
namespace {

TEST(DirectChatsTest, OneRoomPerPersonHoweverTheAddressIsWritten) {
    SendBed bed;
    // Spaces around the address and capitals in it must not matter; the plain spelling further
    // down has to lead to the same room.
    auto opened = bed.run(open_dm_by_email(*bed.client, "  Boris@FIRMA.ru "));
    ASSERT_TRUE(opened.ok()) << opened.error().text();

    const auto creations = bed.server.requests_to("POST", "/createRoom");
    ASSERT_EQ(creations.size(), 1u);
    const Json request = Json::parse(creations[0].body);
    EXPECT_EQ(request["is_direct"], true);
    EXPECT_EQ(request["preset"], "private_chat");
    EXPECT_EQ(request["invite"], Json::array({bed.boris}));
    EXPECT_FALSE(request.contains("initial_state"));  // a colleague: no marker
    // "m.direct" maps a person to a list of rooms, so the new room is expected as a list of one
    // under Boris's id.
    EXPECT_EQ(bed.server.account_data(bed.anna, "m.direct").value()[bed.boris], Json::array({*opened}));
    EXPECT_EQ(bed.membership(*opened, bed.boris), "invite");
    EXPECT_EQ(bed.client->dm_rooms().find(bed.boris), *opened);
    auto row = bed.cache->room(*opened);
    // Two layers are checked before the row is used: whether the cache could be read, and whether
    // it has the room. No sync has run since the call, so opening the chat itself must have
    // written the row.
    ASSERT_TRUE(row.ok() && row->has_value());
    EXPECT_TRUE((*row)->is_dm);
    EXPECT_EQ(bed.rooms_changed(), 1u);

    auto again = bed.run(open_dm_by_email(*bed.client, "boris@firma.ru"));
    ASSERT_TRUE(again.ok()) << again.error().text();
    EXPECT_EQ(*again, *opened);
    // The count is still one: the second call was answered from what the first one had stored.
    EXPECT_EQ(bed.server.requests_to("POST", "/createRoom").size(), 1u);
}

TEST(DirectChatsTest, TwoRequestsAtOnceMakeOneRoom) {
    SendBed bed;
    // Both tasks are started before either result is waited for, and the spellings differ. One
    // creation and equal ids show that requests are matched by person and not by the text typed.
    auto first = vrk::test::start_task(bed.ChatBed::runtime, open_dm_by_email(*bed.client, "olga@firma.ru"));
    auto second = vrk::test::start_task(bed.ChatBed::runtime, open_dm_by_email(*bed.client, "OLGA@firma.ru"));
    auto a = first.get();
    auto b = second.get();
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(bed.server.requests_to("POST", "/createRoom").size(), 1u);
}

TEST(DirectChatsTest, AnOutsiderGetsTheExternalMarker) {
    SendBed bed;
    auto opened = bed.run(open_dm_by_email(*bed.client, "petr@gmail.com"));
    ASSERT_TRUE(opened.ok()) << opened.error().text();
    // The marker is read from the room's state on the server. For a colleague the creation request
    // has no "initial_state" at all, as the first test checks.
    EXPECT_EQ(bed.server.state(*opened, "com.vorna.room"), (Json{{"external", true}}));
    const Json request = Json::parse(bed.server.requests_to("POST", "/createRoom").at(0).body);
    // The chat user id is made from the address with its "@" written as "=", followed by the
    // server's name.
    EXPECT_EQ(request["invite"], Json::array({"@petr=gmail.com:vorna.test"}));
}

TEST(DirectChatsTest, RefusalsReadInTheUsersWords) {
    SendBed bed;
    // The capital letter shows that the own address is recognised however it is written, and the
    // check after it that this happens before a room is created.
    auto own = bed.run(open_dm_by_email(*bed.client, "Anna@firma.ru"));
    ASSERT_FALSE(own.ok());
    EXPECT_EQ(own.error().text(), "чаты: это ваш адрес");
    EXPECT_TRUE(bed.server.requests_to("POST", "/createRoom").empty());

    bed.server.fail_next("/createRoom", 403, Json{{"errcode", "M_FORBIDDEN"}, {"error", "Guests cannot create rooms"}});
    auto guest = bed.run(open_dm_by_email(*bed.client, "boris@firma.ru"));
    ASSERT_FALSE(guest.ok());
    EXPECT_EQ(guest.error().kind(), CoreError::Kind::Chat);
    // The server's English sentence is replaced by one that explains the refusal to a guest, so
    // only the telling part of it is searched for.
    EXPECT_NE(guest.error().text().find("вы подключены гостем"), std::string::npos) << guest.error().text();

    // A room that could not be marked as direct is not remembered as one.
    bed.server.fail_next("/account_data/m.direct", 500, Json{{"errcode", "M_UNKNOWN"}, {"error", "сбой"}});
    // The creation failure set earlier has been used up, so this time the room is made and the
    // call stops at writing "m.direct". Were the room remembered anyway, the next request would
    // return a chat that is not marked as direct.
    auto unmarked = bed.run(open_dm_by_email(*bed.client, "boris@firma.ru"));
    ASSERT_FALSE(unmarked.ok());
    EXPECT_EQ(unmarked.error().text(), "чаты: сбой");
    EXPECT_EQ(bed.client->dm_rooms().find(bed.boris), std::nullopt);
}

TEST(DirectChatsTest, ThePersonsPendingInvitationIsTakenUp) {
    SendBed bed;
    const std::string stranger = bed.server.add_user("petr=firma.ru");
    // The stranger's invitation is also direct and is made first, so taking simply any direct
    // invitation, or the earliest one, would not pass: the inviter has to match.
    const std::string from_other = bed.server.create_room(stranger);
    bed.server.invite(from_other, stranger, bed.anna, true);
    const std::string from_boris = bed.server.create_room(bed.boris);
    bed.server.invite(from_boris, bed.boris, bed.anna, true);
    bed.learn_rooms();  // known, but not yet taken up by the sync's own rules

    auto opened = bed.run(open_dm_by_email(*bed.client, "boris@firma.ru"));
    ASSERT_TRUE(opened.ok()) << opened.error().text();
    EXPECT_EQ(*opened, from_boris);
    // Opening the chat accepts the invitation, while the stranger's stays as it was.
    EXPECT_EQ(bed.membership(from_boris, bed.anna), "join");
    EXPECT_EQ(bed.membership(from_other, bed.anna), "invite");
    EXPECT_TRUE(bed.server.requests_to("POST", "/createRoom").empty());
}

TEST(DirectChatsTest, StaleEntriesGoAndTheCacheOffersOnlyAnsweredChats) {
    SendBed bed;
    // Both people point to a room that neither the client nor the cache knows. Olga's entry is
    // there to show that the room is dropped for everybody, not just for the person being asked
    // about.
    bed.client->dm_rooms().put(bed.boris, "!ушла:vorna.test");
    bed.client->dm_rooms().put("@olga=firma.ru:vorna.test", "!ушла:vorna.test");
    ChatRoomInfo pending;  // not answered yet: no chat to write into
    pending.room_id = "!приглашение:vorna.test";
    pending.is_dm = true;
    pending.peer = bed.boris;
    pending.invite = true;
    // The rows differ in the id and the invite flag alone, so the flag must decide which one is
    // offered.
    ChatRoomInfo answered = pending;  // the library need not know it yet
    answered.room_id = "!из-кэша:vorna.test";
    answered.invite = false;
    ASSERT_TRUE(bed.cache->save_room(answered).ok());
    ASSERT_TRUE(bed.cache->save_room(pending).ok());

    auto opened = bed.run(open_dm_by_email(*bed.client, "boris@firma.ru"));
    ASSERT_TRUE(opened.ok()) << opened.error().text();
    EXPECT_EQ(*opened, answered.room_id);
    // Looking up by room finds no person at all, so Olga's entry is gone as well although only
    // Boris was asked for.
    EXPECT_EQ(bed.client->dm_rooms().person_of("!ушла:vorna.test"), std::nullopt);
    EXPECT_TRUE(bed.server.requests_to("POST", "/createRoom").empty());
}

TEST(DirectChatsTest, ARemovedChatIsNotOfferedAgain) {
    SendBed bed;
    auto opened = bed.run(open_dm_by_email(*bed.client, "boris@firma.ru"));
    ASSERT_TRUE(opened.ok()) << opened.error().text();
    // With false only Anna leaves. The call must also clear what an opening looks at, or the next
    // one would hand back the room she has just left.
    ASSERT_TRUE(bed.run(remove_chat(*bed.client, *opened, false)).ok());
    EXPECT_EQ(bed.client->dm_rooms().find(bed.boris), std::nullopt);

    auto reopened = bed.run(open_dm_by_email(*bed.client, "boris@firma.ru"));
    ASSERT_TRUE(reopened.ok()) << reopened.error().text();
    EXPECT_NE(*reopened, *opened);
    // One creation for each opening: the second room is really new, not the old one joined again.
    EXPECT_EQ(bed.server.requests_to("POST", "/createRoom").size(), 2u);
}

}  // namespace
}  // namespace vrk::chat::test
