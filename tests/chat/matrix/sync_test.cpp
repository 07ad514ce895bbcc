// The sync against the loopback homeserver: an initial and an incremental
// sync, a long poll that wakes when another user posts and one that ends
// empty, invitations through joining and leaving, back-pagination from the
// timeline's token to the room's beginning, and the state kept between runs.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "chat/matrix/state_file.hpp"
#include "tests/chat/matrix/homeserver_bed.hpp"
#include "tests/support/temp_dir.hpp"

namespace vrk::chat::matrix {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// Keeps the order of the events and skips the other types, such as room state and encrypted
// events, so a test can compare the message texts without listing what else the timeline holds.
std::vector<std::string> bodies(const std::vector<RoomEvent>& events) {
    std::vector<std::string> out;
    for (const auto& event : events)
        if (event.type == "m.room.message") out.push_back(text_member(event.content, "body"));
    return out;
}

TEST(MatrixSyncTest, InitialThenIncrementalAndALongPollThatWakes) {
    // The room, the join and the first message all exist before Anna signs in, so a single initial
    // sync has to deliver the room with its name, its members and its timeline.
    HomeserverBed bed;
    const auto boris = bed.server.add_user("boris", "Борис");
    const auto room = bed.server.create_room(boris, Json{{"name", "Планёрка"}});
    bed.server.invite(room, boris, bed.anna);
    bed.server.join(room, bed.anna);
    bed.server.post(room, boris, "m.room.message", Json{{"msgtype", "m.text"}, {"body", "первое"}});
    bed.sign_in();

    const auto first = bed.sync();
    ASSERT_EQ(first.joined.count(room), 1u);
    EXPECT_EQ(bodies(first.joined.at(room).timeline.events), std::vector<std::string>{"первое"});
    EXPECT_EQ(bed.client.room_name(room).text, "Планёрка");
    EXPECT_EQ(bed.client.room_name(room).kind, RoomNameKind::Named);
    auto known = bed.client.rooms().room(room);
    ASSERT_TRUE(known);
    EXPECT_EQ(known->membership, Membership::Joined);
    EXPECT_EQ(known->member_name(boris), "Борис");
    EXPECT_FALSE(first.next_batch.empty());

    bed.server.post(room, boris, "m.room.message", Json{{"msgtype", "m.text"}, {"body", "второе"}});
    bed.server.post(room, boris, "m.room.encrypted", Json{{"algorithm", "m.megolm.v1.aes-sha2"}, {"ciphertext", "AwgA"}});
    const auto second = bed.sync_on();
    ASSERT_EQ(second.joined.count(room), 1u);
    // This is a reference into second, which must stay alive while it is used. bodies() leaves the
    // encrypted event out, so the size and events[1] are checked separately to show that it was
    // delivered.
    const auto& events = second.joined.at(room).timeline.events;
    EXPECT_EQ(bodies(events), std::vector<std::string>{"второе"}) << "only what is new since the last batch";
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[1].encrypted()) << "reaches the caller as what it is";

    auto waiting = bed.start(bed.client.sync(SyncRequest{bed.client.next_batch(), 30s, {}, false}));
    // The post must come after the server holds the waiting sync. Posted earlier, the message
    // would be answered at once as an ordinary incremental sync, and the wake-up would go
    // untested.
    bed.server.wait_for_waiting_syncs(1);
    bed.server.post(room, boris, "m.room.message", Json{{"msgtype", "m.text"}, {"body", "третье"}});
    auto woken = waiting.get();
    ASSERT_TRUE(woken.ok()) << woken.error().text();
    ASSERT_EQ(woken->joined.count(room), 1u);
    EXPECT_EQ(bodies(woken->joined.at(room).timeline.events), std::vector<std::string>{"третье"});
    // The last recorded sync is the long poll. Its 30 s travel in milliseconds, hence
    // timeout=30000.
    const auto query = bed.server.requests_to("GET", "/sync").back().target;
    EXPECT_NE(query.find("timeout=30000"), std::string::npos) << query;
}

TEST(MatrixSyncTest, ALongPollWithNothingNewEndsEmpty) {
    test::FakeHomeserver::Options options;
    // With a cap of zero the server ends the poll at once although the client asks for 30 s, so
    // the empty answer comes without real waiting.
    options.long_poll_cap = 0ms;
    HomeserverBed bed(options);
    bed.sign_in();
    bed.sync();
    // The token is copied before the poll, since the sync may update the client's own. With
    // nothing new the answer has to carry the same token again.
    const std::string before = bed.client.next_batch();
    auto empty = bed.run(bed.client.sync(SyncRequest{before, 30s, R"({"room":{"timeline":{"limit":5}}})", true}));
    ASSERT_TRUE(empty.ok()) << empty.error().text();
    EXPECT_TRUE(empty->joined.empty());
    EXPECT_EQ(empty->next_batch, before);
    const auto query = bed.server.requests_to("GET", "/sync").back().target;
    EXPECT_NE(query.find("full_state=true"), std::string::npos) << query;
    // %7B is the percent-encoded opening brace of the JSON filter, which cannot stand raw in a
    // query.
    EXPECT_NE(query.find("filter=%7B"), std::string::npos) << "the filter travels encoded: " << query;
}

TEST(MatrixSyncTest, AnInvitationIsSeenJoinedAndLeft) {
    HomeserverBed bed;
    const auto boris = bed.server.add_user("boris", "Борис");
    bed.sign_in();
    // The initial sync is done before the room exists, so the invitation arrives through an
    // incremental one.
    bed.sync();
    // The room gets no name on purpose: the client then has to name it after the inviter, which is
    // why room_name() is expected to give "Борис" below.
    const auto room = bed.server.create_room(boris);
    bed.server.invite(room, boris, bed.anna, true);

    const auto invited = bed.sync_on();
    ASSERT_EQ(invited.invited.count(room), 1u);
    auto known = bed.client.rooms().room(room);
    ASSERT_TRUE(known);
    EXPECT_EQ(known->membership, Membership::Invited);
    // An invitation is looked up for a particular user, here Anna. It carries the inviter's id
    // and, where known, the member entry with the display name.
    auto invitation = known->invitation(bed.anna);
    ASSERT_TRUE(invitation);
    EXPECT_EQ(invitation->inviter, boris);
    ASSERT_TRUE(invitation->inviter_member);
    EXPECT_EQ(invitation->inviter_member->display_name, "Борис");
    EXPECT_TRUE(bed.client.rooms().is_direct(room, bed.anna));
    EXPECT_EQ(bed.client.room_name(room).text, "Борис");
    EXPECT_EQ(bed.client.rooms().rooms_with(Membership::Invited).size(), 1u);

    auto joined = bed.run(bed.client.join(room));
    ASSERT_TRUE(joined.ok()) << joined.error().text();
    // The membership is checked after a further sync, which brings the server's view of the join;
    // the same step follows the leave below.
    bed.sync_on();
    EXPECT_EQ(bed.client.rooms().room(room)->membership, Membership::Joined);
    auto members = bed.run(bed.client.members(room));
    ASSERT_TRUE(members.ok());
    EXPECT_EQ(members->size(), 2u);

    ASSERT_TRUE(bed.run(bed.client.leave(room)).ok());
    const auto left = bed.sync_on();
    EXPECT_EQ(left.left.count(room), 1u);
    EXPECT_EQ(bed.client.rooms().room(room)->membership, Membership::Left);
    // Leaving alone keeps the room in the client's list as Left, as the line above shows. forget()
    // is what takes it out, so it has to come after the leave.
    ASSERT_TRUE(bed.run(bed.client.forget(room)).ok());
    EXPECT_FALSE(bed.client.rooms().room(room));
}

TEST(MatrixSyncTest, BackPaginationReachesTheBeginningOnce) {
    HomeserverBed bed;
    const auto room = bed.server.create_room(bed.anna);
    // Fifteen messages on top of the room's creation events are more than the initial sync
    // carries, so the timeline comes back limited and with a token to page back from.
    for (int i = 1; i <= 15; ++i)
        bed.server.post(room, bed.anna, "m.room.message", Json{{"msgtype", "m.text"}, {"body", std::to_string(i)}});
    bed.sign_in();
    const auto first = bed.sync();
    const auto& timeline = first.joined.at(room).timeline;
    EXPECT_TRUE(timeline.limited);
    ASSERT_TRUE(timeline.prev_batch);
    std::vector<std::string> seen = bodies(timeline.events);
    std::set<std::string> ids;
    // Seeding the set with the sync's own events means an overlap between the timeline and the
    // first page is caught as well as one between two pages.
    for (const auto& event : timeline.events) ids.insert(event.event_id);
    std::optional<std::string> from = timeline.prev_batch;
    int pages = 0;
    // A page without an end token finishes the loop. The counter allows nine pages of up to 4
    // events, 36 in all, so a token that never runs out cannot hang the test.
    while (from && ++pages < 10) {
        auto page = bed.run(bed.client.messages(room, *from, 4));
        ASSERT_TRUE(page.ok()) << page.error().text();
        // A page runs from newest to oldest, so putting each text at the front restores the
        // sending order: with 11 to 15 already seen, a page of 10, 9, 8 gives 8, 9, 10, 11 and so
        // on.
        for (const auto& event : page->chunk) {
            EXPECT_TRUE(ids.insert(event.event_id).second) << "each event once: " << event.event_id;
            if (event.type == "m.room.message") seen.insert(seen.begin(), text_member(event.content, "body"));
        }
        from = page->end;
    }
    std::vector<std::string> expected;
    for (int i = 1; i <= 15; ++i) expected.push_back(std::to_string(i));
    EXPECT_EQ(seen, expected);
    // The first event of the server's timeline is not a message and so is missing from seen; its
    // id shows that paging went past message 1.
    EXPECT_TRUE(ids.count(bed.server.timeline(room).front()["event_id"].get<std::string>())) << "down to the room's creation";
}

TEST(MatrixSyncTest, StateIsKeptSealedBetweenRuns) {
    HomeserverBed bed;
    const auto room = bed.server.create_room(bed.anna, Json{{"name", "Секретная комната"}});
    test::TempDir dir;
    const auto folder = dir.path() / "matrix" / "anna_example_org";
    const std::string passphrase = "пароль-хранилища";
    auto kept = build_client(bed.connection_options(), folder, passphrase);
    ASSERT_TRUE(kept.ok()) << kept.error().text();
    ASSERT_TRUE(bed.run((*kept)->login_jwt("jwt-anna", "Ворна Кордант")).ok());
    ASSERT_TRUE(bed.run((*kept)->sync({})).ok());
    // A copy of the session, taken so that it can be searched for in the file and given to the
    // other clients below.
    const auto session = *(*kept)->session();

    // The file is read while the first client is still alive, so its content comes from the sync
    // and not from a write at destruction.
    std::ifstream in(folder / std::string(kStateFileName), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    ASSERT_FALSE(bytes.str().empty()) << "written by the sync";
    // The token and the room name are searched for as raw bytes: either would be found if the
    // state were written in plain text.
    EXPECT_EQ(bytes.str().find(session.access_token), std::string::npos);
    EXPECT_EQ(bytes.str().find("Секретная"), std::string::npos) << "sealed under the passphrase";

    // The second client stands for the next run. It makes no request: the batch token and the room
    // name can only come from the folder, once restore_session() has told it whose state to
    // expect.
    auto again = build_client(bed.connection_options(), folder, passphrase);
    ASSERT_TRUE(again.ok());
    (*again)->restore_session(session);
    EXPECT_EQ((*again)->next_batch(), (*kept)->next_batch());
    EXPECT_EQ((*again)->room_name(room).text, "Секретная комната");

    MatrixClient wrong_key(bed.connection_options());
    wrong_key.restore_session(session);
    // With another passphrase the load reports a failure instead of passing for a folder without
    // state.
    EXPECT_FALSE(load_client_state(folder, std::string("другой"), wrong_key).ok());
    // Folder, passphrase and user are the same and the device id differs, so the device alone
    // decides that the stored batch token is not used.
    auto other_device = build_client(bed.connection_options(), folder, passphrase);
    (*other_device)->restore_session(Session{session.user_id, "OTHER", "tok", std::nullopt});
    EXPECT_EQ((*other_device)->next_batch(), "") << "another device's state is not taken in";

    // The address has no scheme, unlike the loopback ones, and is refused as Invalid. Both missing
    // folder levels are created all the same.
    auto bad = build_client(ConnectionOptions{"chat.example.org"}, dir.path() / "bad" / "deeper", std::nullopt);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().kind, MatrixError::Kind::Invalid);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "bad" / "deeper")) << "the folder is made first and stays";
}

}  // namespace
}  // namespace vrk::chat::matrix
