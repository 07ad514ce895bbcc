// Which invitations the chat client accepts without asking (colleagues by
// their address, the user's own other mailboxes), what the invitation pass
// does with the rest, and the own identities handed over later.
#include <gtest/gtest.h>

#include "tests/chat/core/chat_bed.hpp"
#include "tests/support/log_capture.hpp"

namespace vrk::chat::test {
namespace {

// Has users of the loopback homeserver invite Anna, then tells from the /join/ requests and the
// cached room row whether ChatClient joined for her. Two things can open an invitation: the
// inviter's address matching the internal domains, or the inviter's id being among the trusted
// inviters. The client must learn of an invitation from a sync before it can act. Most tests use
// learn_rooms for that, which handles nothing and so leaves the join to the call being tested.
struct InviterCase {
    std::string inviter;  // local part on the homeserver
    std::vector<std::string> domains;
    bool own_identity = false;
    bool accepted = false;
};

TEST(ChatInvitationTest, TheInvitersAddressOrTheUsersOwnMailboxesDecide) {
    const std::vector<InviterCase> cases = {
        {"boris=firma.ru", {"firma.ru"}, false, true},
        {"boris=FIRMA.ru", {"firma.ru"}, false, true},
        {"ivan=outside.org", {"firma.ru"}, false, false},
        {"ivan=outside.org", {"firma.ru", "ivan@outside.org"}, false, true},
        {"ivan=outside.org", {"firma.ru"}, true, true},
        {"boris=firma.ru", {}, false, false},
        {"ivan=outside.org", {}, true, true},
        {"notifier", {"firma.ru"}, false, false},
        {"notifier", {"firma.ru"}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inviter + (c.own_identity ? " (own)" : ""));
        ChatBed bed;
        const auto inviter = bed.server.add_user(c.inviter);
        const auto room = bed.server.create_room(inviter, Json{{"name", "Приглашение"}});
        bed.server.invite(room, inviter, bed.anna);
        bed.learn_rooms();
        // This replaces the firma.ru the bed starts with, so the cases with an empty list really
        // run without internal domains.
        bed.client->set_internal_domains(c.domains);
        if (c.own_identity) bed.client->trusted_inviters().set({inviter});

        EXPECT_EQ(bed.run(bed.client->accept_invitation(room)), c.accepted);
        // A refusal must also send no join request, which the returned false alone would not show.
        EXPECT_EQ(bed.requests_with("POST", "/join/"), c.accepted ? 1u : 0u);
        if (c.accepted) EXPECT_FALSE(bed.room_row(room)->invite) << "the room's row follows the join";
    }
}

TEST(ChatInvitationTest, ThePassAcceptsColleaguesAndListsOutsiders) {
    ChatBed bed;
    const auto colleague = bed.server.create_room(bed.boris, Json{{"name", "Отдел"}});
    bed.server.invite(colleague, bed.boris, bed.anna);
    const auto outsider = bed.server.create_room(bed.ivan, Json{{"name", "Снаружи"}});
    bed.server.invite(outsider, bed.ivan, bed.anna);
    bed.learn_rooms();

    bed.run(bed.client->accept_and_refresh_all());

    EXPECT_FALSE(bed.room_row(colleague)->invite);
    auto listed = bed.room_row(outsider);
    ASSERT_TRUE(listed.has_value());
    EXPECT_TRUE(listed->invite);
    EXPECT_EQ(listed->inviter, "Иван");
    // One notice covers the whole pass, though it touched two rooms.
    EXPECT_EQ(bed.take_notices(), (std::vector<ChatNotice>{{ChatNotice::RoomsChanged{}}}));
    EXPECT_FALSE(bed.run(bed.client->accept_invitation(colleague))) << "a joined room needs nothing";
    // The single join is the colleague's: the pass sent none for the outsider, and the repeated
    // call above sent none for a room already joined.
    EXPECT_EQ(bed.requests_with("POST", "/join/"), 1u);
}

TEST(ChatInvitationTest, ARefusedJoinIsLoggedAndLeavesTheInvitationPending) {
    ChatBed bed;
    vrk::test::LogCapture log("chat");
    const auto room = bed.server.create_room(bed.boris, Json{{"name", "Закрытый"}});
    bed.server.invite(room, bed.boris, bed.anna);
    bed.learn_rooms();
    // Boris is a colleague, so the join is attempted, and it is the server that turns it down.
    bed.server.fail_next("/join/", 403, Json{{"errcode", "M_FORBIDDEN"}, {"error", "You are banned"}});

    EXPECT_FALSE(bed.run(bed.client->accept_invitation(room)));
    // learn_rooms handled nothing, so the room is refreshed here before its row is read.
    bed.run(bed.client->refresh_room(room));
    EXPECT_TRUE(bed.room_row(room)->invite);
    bool warned = false;
    for (const auto& line : log.lines())
        warned = warned || line.find("чаты: не удалось принять приглашение " + room + ": You are banned") !=
                               std::string::npos;
    EXPECT_TRUE(warned);
}

TEST(ChatInvitationTest, OwnIdentitiesLeaveOutTheUsersIdAndOpenPendingInvitations) {
    ChatBed bed;
    const auto room = bed.server.create_room(bed.ivan, Json{{"name", "Личный ящик"}});
    bed.server.invite(room, bed.ivan, bed.anna);
    bed.sync();
    ASSERT_TRUE(bed.room_row(room)->invite);
    // Clearing the notices of the sync lets the last check see only what set_own_identities
    // raised.
    bed.take_notices();

    // The new identities are applied to invitations already pending, with no further sync. Anna's
    // own id is passed in as well and must be filtered out.
    bed.run(bed.client->set_own_identities({bed.anna, bed.ivan}));

    EXPECT_EQ(bed.client->trusted_inviters().get(), std::vector<std::string>{bed.ivan});
    EXPECT_FALSE(bed.room_row(room)->invite);
    EXPECT_EQ(bed.take_notices(), (std::vector<ChatNotice>{{ChatNotice::RoomsChanged{}}}));
}

}  // namespace
}  // namespace vrk::chat::test
