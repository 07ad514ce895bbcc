// Direct chats by mail address: one room per person however the address is
// written and however many ask at once, the external marker for outsiders,
// the own address refused, a pending invitation taken up, and a removed chat
// never offered again.
#include <gtest/gtest.h>

#include "chat/client/chat_removal.hpp"
#include "chat/client/direct_chats.hpp"
#include "tests/chat/send/chat_bed.hpp"

namespace vrk::chat::test {
namespace {

TEST(DirectChatsTest, OneRoomPerPersonHoweverTheAddressIsWritten) {
    ChatBed bed;
    auto opened = bed.run(open_dm_by_email(*bed.client, "  Ivan@CORP.ru "));
    ASSERT_TRUE(opened.ok()) << opened.error().text();

    const auto creations = bed.server.requests_to("POST", "/createRoom");
    ASSERT_EQ(creations.size(), 1u);
    const Json request = Json::parse(creations[0].body);
    EXPECT_EQ(request["is_direct"], true);
    EXPECT_EQ(request["preset"], "private_chat");
    EXPECT_EQ(request["invite"], Json::array({bed.ivan}));
    EXPECT_FALSE(request.contains("initial_state"));  // a colleague: no marker
    EXPECT_EQ(bed.server.account_data(bed.anna, "m.direct").value()[bed.ivan], Json::array({*opened}));
    EXPECT_EQ(bed.membership(*opened, bed.ivan), "invite");
    EXPECT_EQ(bed.client->dm_rooms().find(bed.ivan), *opened);
    auto row = bed.cache->room(*opened);
    ASSERT_TRUE(row.ok() && row->has_value());
    EXPECT_TRUE((*row)->is_dm);
    EXPECT_EQ(bed.rooms_changed(), 1u);

    auto again = bed.run(open_dm_by_email(*bed.client, "ivan@corp.ru"));
    ASSERT_TRUE(again.ok()) << again.error().text();
    EXPECT_EQ(*again, *opened);
    EXPECT_EQ(bed.server.requests_to("POST", "/createRoom").size(), 1u);
}

TEST(DirectChatsTest, TwoRequestsAtOnceMakeOneRoom) {
    ChatBed bed;
    auto first = bed.start(open_dm_by_email(*bed.client, "olga@corp.ru"));
    auto second = bed.start(open_dm_by_email(*bed.client, "OLGA@corp.ru"));
    auto a = first.get();
    auto b = second.get();
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(bed.server.requests_to("POST", "/createRoom").size(), 1u);
}

TEST(DirectChatsTest, AnOutsiderGetsTheExternalMarker) {
    ChatBed bed;
    auto opened = bed.run(open_dm_by_email(*bed.client, "petr@gmail.com"));
    ASSERT_TRUE(opened.ok()) << opened.error().text();
    EXPECT_EQ(bed.server.state(*opened, "com.vorna.room"), (Json{{"external", true}}));
    const Json request = Json::parse(bed.server.requests_to("POST", "/createRoom").at(0).body);
    EXPECT_EQ(request["invite"], Json::array({"@petr=gmail.com:vorna.test"}));
}

TEST(DirectChatsTest, TheOwnAddressIsRefusedAndGuestsReadWhy) {
    ChatBed bed;
    auto own = bed.run(open_dm_by_email(*bed.client, "Anna@corp.ru"));
    ASSERT_FALSE(own.ok());
    EXPECT_EQ(own.error().text(), "чаты: это ваш адрес");
    EXPECT_TRUE(bed.server.requests_to("POST", "/createRoom").empty());

    bed.server.fail_next("/createRoom", 403, Json{{"errcode", "M_FORBIDDEN"}, {"error", "Guests cannot create rooms"}});
    auto guest = bed.run(open_dm_by_email(*bed.client, "ivan@corp.ru"));
    ASSERT_FALSE(guest.ok());
    EXPECT_EQ(guest.error().kind(), CoreError::Kind::Chat);
    EXPECT_NE(guest.error().text().find("вы подключены гостем"), std::string::npos) << guest.error().text();
}

TEST(DirectChatsTest, ThePersonsPendingInvitationIsTakenUp) {
    ChatBed bed;
    const std::string stranger = bed.server.add_user("petr=corp.ru");
    const std::string from_other = bed.server.create_room(stranger);
    bed.server.invite(from_other, stranger, bed.anna, true);
    const std::string from_ivan = bed.server.create_room(bed.ivan);
    bed.server.invite(from_ivan, bed.ivan, bed.anna, true);
    bed.sync();

    auto opened = bed.run(open_dm_by_email(*bed.client, "ivan@corp.ru"));
    ASSERT_TRUE(opened.ok()) << opened.error().text();
    EXPECT_EQ(*opened, from_ivan);
    EXPECT_EQ(bed.membership(from_ivan, bed.anna), "join");
    EXPECT_EQ(bed.membership(from_other, bed.anna), "invite");
    EXPECT_TRUE(bed.server.requests_to("POST", "/createRoom").empty());
}

TEST(DirectChatsTest, ARemovedChatIsNotOfferedAgain) {
    ChatBed bed;
    auto opened = bed.run(open_dm_by_email(*bed.client, "ivan@corp.ru"));
    ASSERT_TRUE(opened.ok()) << opened.error().text();
    ASSERT_TRUE(bed.run(remove_chat(*bed.client, *opened, false)).ok());
    EXPECT_EQ(bed.client->dm_rooms().find(bed.ivan), std::nullopt);

    auto reopened = bed.run(open_dm_by_email(*bed.client, "ivan@corp.ru"));
    ASSERT_TRUE(reopened.ok()) << reopened.error().text();
    EXPECT_NE(*reopened, *opened);
    EXPECT_EQ(bed.server.requests_to("POST", "/createRoom").size(), 2u);
}

}  // namespace
}  // namespace vrk::chat::test
