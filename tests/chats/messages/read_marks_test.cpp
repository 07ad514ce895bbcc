// Marking a room read and typing in it through the commands: the read mark is
// raised in the cache and sent as a receipt for the newest message, and typing
// notices go out at most once per 3 seconds, a stop only while the server
// still shows the user typing. The clock is the test's.
#include "tests/chats/messages/message_bed.hpp"
#include "core/text/percent_encoding.hpp"
#include "tests/support/fake_clock.hpp"

namespace vrk::test {
namespace {

// The tests act through the commands and then read the server's request log, since receipts and
// typing notices leave their trace there. SetUp connects, puts the test's clock into the client's
// typing times, makes the room and saves a cache row for it. type() sends one typing call, and
// typing_sent() lists the notices that really went out, so a held back call shows as an unchanged
// count. Time moves only through clock->advance(), never by waiting.
class ReadMarks : public MessageBed {
protected:
    void SetUp() override {
        connect();
        // Has to happen before the first typing call, or that notice would be timed by another
        // clock than the later ones.
        client->typing_times().use_clock(clock);
        room = room_with_ivan();
        chat::ChatRoomInfo row;
        row.room_id = room;
        // unread() dereferences the room's row unchecked, so the row must exist before a test asks
        // for the count.
        ASSERT_TRUE(cache->save_room(row).ok());
    }
    json::Value in_room() { return {{"accountId", kBox}, {"roomId", room}}; }
    std::size_t requests_with(const std::string& part) {
        std::size_t n = 0;
        for (const auto& r : server.requests())
            if (r.target.find(part) != std::string::npos) ++n;
        return n;
    }
    // The bodies of the typing notices sent so far.
    std::vector<Json> typing_sent() {
        std::vector<Json> bodies;
        for (const auto& r : server.requests())
            if (r.method == "PUT" && r.target.find("/typing/") != std::string::npos)
                bodies.push_back(Json::parse(r.body));
        return bodies;
    }
    void type(bool typing) {
        auto call = in_room();
        call["typing"] = typing;
        EXPECT_EQ(ok("chat_typing", call), nullptr);
    }
    std::int64_t unread() { return (*cache->room(room))->unread; }

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::string room;
};

TEST_F(ReadMarks, TheNewestMessageIsReadHereAndOnTheServer) {
    // The ids come from the server, while the cached times 100 and 200 decide which message is the
    // newest. Both are ivan's, so both count as unread.
    for (std::int64_t ts : {100, 200}) store(message(server.post(room, ivan, "m.room.message", Json{{"body", "x"}}), ts, room));
    const std::string newest = (*cache->last_message(room))->event_id;
    ASSERT_EQ(unread(), 2);

    EXPECT_EQ(ok("chat_mark_read", in_room()), nullptr);
    EXPECT_EQ(unread(), 0);
    // The event id is part of the request path and appears there percent-encoded, so the expected
    // path has to encode it as well.
    const auto receipts = server.requests_to("POST", "/receipt/m.read/" + text::percent_encode(newest));
    ASSERT_EQ(receipts.size(), 1u);
    EXPECT_EQ(receipts[0].body, "{}");
    EXPECT_EQ(room_updates(room), 1u);
}

TEST_F(ReadMarks, ARoomWithoutCachedMessagesSendsNothingButIsStillAnnounced) {
    EXPECT_EQ(ok("chat_mark_read", in_room()), nullptr);
    EXPECT_EQ(requests_with("/receipt/"), 0u);
    EXPECT_EQ(room_updates(room), 1u);
}

TEST_F(ReadMarks, TypingNoticesAreSpacedAndStopsOnlyWhileTheyStand) {
    type(true);
    clock->advance(std::chrono::seconds(1));
    type(true);
    ASSERT_EQ(typing_sent().size(), 1u);
    EXPECT_EQ(typing_sent()[0], (Json{{"typing", true}, {"timeout", 4000}}));
    clock->advance(std::chrono::milliseconds(2500));
    // This call is 3.5 s after the notice that was sent but 2.5 s after the one held back. It goes
    // out, so a held back call must not start the 3 seconds anew.
    type(true);
    EXPECT_EQ(typing_sent().size(), 2u) << "3.5 s after the first notice";

    clock->advance(std::chrono::seconds(1));
    // One second into a notice with a 4000 ms timeout the server still shows typing, so the stop
    // is sent. The second stop finds nothing standing and stays here.
    type(false);
    type(false);
    ASSERT_EQ(typing_sent().size(), 3u);
    EXPECT_EQ(typing_sent()[2], (Json{{"typing", false}}));

    // Only 1 s has passed since the last "typing" notice, yet this one is sent, because the stop
    // in between ended the wait. It is the fourth, and 5 s later it has outlived its 4 s, so the
    // next stop adds none.
    type(true);
    clock->advance(std::chrono::seconds(5));
    type(false);
    EXPECT_EQ(typing_sent().size(), 4u) << "the server has let the notice lapse";
    type(true);
    EXPECT_EQ(typing_sent().size(), 5u);
}

TEST_F(ReadMarks, TypingIntoARoomNotJoinedIsRefused) {
    // Ivan makes the room and anna is merely invited; the sync lets her client learn of the room
    // in that state, so the refusal concerns membership and not an unknown room.
    const std::string invited = server.create_room(ivan);
    server.invite(invited, ivan, anna);
    sync();
    const std::string text = failed("chat_typing", {{"accountId", kBox}, {"roomId", invited}, {"typing", true}});
    EXPECT_TRUE(text.starts_with("чаты: ") && text.find("Joined") != std::string::npos) << text;
    EXPECT_TRUE(typing_sent().empty());
}

}  // namespace
}  // namespace vrk::test
