// Room rows from what the client knows: an unnamed two-person room becomes a
// direct chat marked once, a named one does not, members with their
// addresses and whether they are outsiders, how an inviter reads, and
// inviting a user into a room.
#include <gtest/gtest.h>

#include "tests/chat/core/chat_bed.hpp"

namespace vrk::chat::test {
namespace {

// Sets up rooms on the loopback homeserver and checks the rows ChatClient keeps for them in the
// cache, along with the requests it sends or holds back. A change made on the server shows in a
// row after bed.sync(), which fetches what is new and has the client handle it. Request counts run
// over the whole life of a bed, so a later expectation includes the earlier requests.
TEST(ChatRoomRefreshTest, AnUnnamedTwoPersonRoomIsADirectChatMarkedOnce) {
    struct Case {
        Json request;
        bool direct;
    };
    // Both people are the same in each case, Boris and Anna, so only the name decides. A name of
    // spaces counts as none.
    const std::vector<Case> cases = {{Json::object(), true}, {Json{{"name", "   "}}, true}, {Json{{"name", "Отдел"}}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request.dump());
        ChatBed bed;
        const auto room = bed.joined_room(c.request);
        auto row = bed.room_row(room);
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ(row->is_dm, c.direct);
        EXPECT_EQ(row->peer, c.direct ? bed.boris : "");
        EXPECT_EQ(bed.requests_with("PUT", "/account_data/m.direct"), c.direct ? 1u : 0u);
        if (!c.direct) continue;
        const auto marked = bed.server.account_data(bed.anna, "m.direct");
        ASSERT_TRUE(marked.has_value());
        // m.direct maps the other person's id to an array of room ids.
        EXPECT_EQ((*marked)[bed.boris], Json::array({room}));

        bed.sync();  // brings the new m.direct, after which every room is refreshed
        // The sync above has already brought the row up to date, so refreshing again finds no
        // difference and returns false.
        EXPECT_FALSE(bed.run(bed.client->refresh_room(room))) << "nothing changed";
        EXPECT_EQ(bed.requests_with("PUT", "/account_data/m.direct"), 1u) << "the marking is tried once per room";
    }
}

TEST(ChatRoomRefreshTest, MembersCarryAddressesAndOutsidersAndAnInviterReadsAsAName) {
    ChatBed bed;
    const auto room = bed.joined_room();
    bed.server.invite(room, bed.boris, bed.ivan);
    bed.sync();
    auto row = bed.room_row(room);
    ASSERT_TRUE(row.has_value());
    // Ivan has only been invited and is listed all the same. With his address outside firma.ru, he
    // alone is enough to make the whole room external.
    EXPECT_EQ(row->members,
              (std::vector<Member>{{bed.anna, "Анна", "anna@firma.ru", true, false},
                                   {bed.boris, "Борис", "boris@firma.ru", true, false},
                                   {bed.ivan, "Иван", "ivan@outside.org", false, true}}));
    EXPECT_TRUE(row->external);

    // With no display name there is only the local part to show for this inviter. Ivan has a name,
    // which is preferred to his address.
    const auto petr = bed.server.add_user("petr=outside.org");
    const auto nameless = bed.server.create_room(petr, Json{{"name", "Без имени"}});
    bed.server.invite(nameless, petr, bed.anna);
    const auto named = bed.server.create_room(bed.ivan, Json{{"name", "С именем"}});
    bed.server.invite(named, bed.ivan, bed.anna);
    bed.sync();
    EXPECT_EQ(bed.room_row(nameless)->inviter, "petr@outside.org") << "an encoded address reads as the address";
    EXPECT_EQ(bed.room_row(named)->inviter, "Иван");
}

TEST(ChatRoomRefreshTest, InvitingAUserOnlyAsksWhenThereIsSomethingToDo) {
    ChatBed bed;
    const auto room = bed.joined_room();
    const auto left = bed.joined_room();
    bed.server.leave(left, bed.anna);
    bed.sync();
    bed.take_notices();

    // An unknown room, an alias in place of an id, a room Anna has left and a person already in
    // the room all count as nothing to do: the call succeeds without a request.
    for (const auto& [room_id, user] : std::vector<std::pair<std::string, std::string>>{
             {"!unknown:vorna.test", bed.ivan}, {"#alias:vorna.test", bed.ivan}, {left, bed.ivan}, {room, bed.boris}}) {
        auto invited = bed.run(bed.client->invite_user(room_id, user));
        EXPECT_TRUE(invited.ok()) << room_id;
    }
    EXPECT_EQ(bed.requests_with("POST", "/invite"), 0u);

    // The capitals in "ALREADY" check that the server's wording is recognised whatever its case
    // and replaced by the program's own message.
    bed.server.fail_next("/invite", 403, Json{{"errcode", "M_FORBIDDEN"}, {"error", "User is ALREADY in the room"}});
    auto refused = bed.run(bed.client->invite_user(room, bed.ivan));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text(), "чаты: он(а) уже в этом чате или уже приглашён(а)");

    auto invited = bed.run(bed.client->invite_user(room, bed.ivan));
    ASSERT_TRUE(invited.ok()) << invited.error().text();
    EXPECT_EQ(bed.server.state(room, "m.room.member", bed.ivan).value()["membership"], "invite");
    // The notice comes from the invitation itself, before any sync. Nothing was taken since the
    // setup, so this also shows that the idle calls and the refused one raised none.
    EXPECT_EQ(bed.take_notices(), (std::vector<ChatNotice>{{ChatNotice::RoomsChanged{}}}));
    // The client has to see Ivan's invitation in a sync before the next call can tell that he
    // needs no other.
    bed.sync();
    EXPECT_EQ(bed.room_row(room)->members.size(), 3u);
    EXPECT_TRUE(bed.run(bed.client->invite_user(room, bed.ivan)).ok());
    // The two requests are the refused one and the accepted one.
    EXPECT_EQ(bed.requests_with("POST", "/invite"), 2u) << "an invited user is not asked again";
}

}  // namespace
}  // namespace vrk::chat::test
