// What the client sends, read back from the loopback homeserver: every kind
// of message content, relations and custom contents, a retried transaction
// that posts once, redaction, receipts and typing seen in the next sync,
// removing a member, a direct chat with its initial state and "m.direct", the
// own display name, and media both ways with the size cap and the old route.
#include <gtest/gtest.h>

#include "tests/chat/matrix/homeserver_bed.hpp"

namespace vrk::chat::matrix {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// Sends through the client and then checks what arrived from the server's side: its timelines,
// state, account data, media and recorded requests. SendingBed adds to the shared bed a room made
// by Anna, a sign-in and a first sync, so that a later sync_on reports what happened since. Tests
// that need no ready room, or that must prepare account data before signing in, use HomeserverBed
// directly. Failures are checked by kind for what the client judges itself and by Matrix error
// code for what the server refuses.
struct SendingBed : HomeserverBed {
    using HomeserverBed::HomeserverBed;
    // The base constructor has already registered Anna, so her id can be used here. The room is
    // made before the sync so that the sync brings it to the client and leaves a token to go on
    // from.
    SendingBed() {
        room = server.create_room(anna);
        sign_in();
        sync();
    }
    // Gives a null Json when the room's timeline has no such event, which lets a caller tell
    // "never arrived" from "arrived with other content".
    Json sent(const std::string& event_id) {
        for (const auto& event : server.timeline(room))
            if (event["event_id"] == event_id) return event;
        return nullptr;
    }
    std::string room;
};

TEST(MatrixSendingTest, EachContentArrivesAsSent) {
    SendingBed bed;
    // Posted straight on the server, so the reply, the edit and the reaction have an existing
    // event to point at.
    const std::string target = bed.server.post(bed.room, bed.anna, "m.room.message", message_content("m.text", "исходное"));
    Json reply = message_content("m.text", "ответ");
    add_reply(reply, target);
    struct Case {
        const char* name;
        std::string type;
        Json content;
    };
    // The order of the rows matters: the checks after the loop pick the image, the edit and the
    // reaction as cases[3], cases[6] and cases[7]. A row inserted before them would shift those
    // numbers.
    const std::vector<Case> cases = {
        {"text", "m.room.message", message_content("m.text", "привет")},
        {"notice", "m.room.message", message_content("m.notice", "📞 Звонок завершён")},
        {"emote", "m.room.message", message_content("m.emote", "машет рукой")},
        {"image", "m.room.message",
         media_content("m.image", "подпись", "IMG_1.jpg", "mxc://vorna.test/abc", MediaInfo{"image/jpeg", 1024, {}, 640, 480})},
        {"custom", "m.room.message", Json{{"msgtype", "m.text"}, {"body", "письмо"}, {"com.vorna.mail", {{"subject", "Отчёт"}}}}},
        {"reply", "m.room.message", reply},
        {"edit", "m.room.message", edit_content(target, message_content("m.text", "исправлено"))},
        {"reaction", "m.reaction", reaction_content(target, "👍")},
    };
    for (const auto& c : cases) {
        auto id = bed.run(bed.client.send(bed.room, c.type, c.content));
        ASSERT_TRUE(id.ok()) << c.name << ": " << id.error().text();
        const Json event = bed.sent(*id);
        ASSERT_FALSE(event.is_null()) << c.name;
        EXPECT_EQ(event["type"], c.type) << c.name;
        // The whole content is compared, so a custom key like "com.vorna.mail" must come through
        // unchanged beside the standard ones.
        EXPECT_EQ(event["content"], c.content) << c.name;
    }
    // The loop compares what was sent with what the builders made, so a mistake in a builder would
    // pass it. These checks pin the built shape itself: the outer body is "* исправлено" as a
    // fallback, and the bare text sits in m.new_content.
    const Json edit = bed.sent(*bed.run(bed.client.send(bed.room, "m.room.message", cases[6].content)));
    EXPECT_EQ(edit["content"]["body"], "* исправлено");
    EXPECT_EQ(edit["content"]["m.new_content"]["body"], "исправлено");
    EXPECT_EQ(edit["content"]["m.relates_to"]["rel_type"], "m.replace");
    EXPECT_EQ(bed.sent(*bed.run(bed.client.send(bed.room, "m.reaction", cases[7].content)))["content"]["m.relates_to"]["rel_type"],
              "m.annotation");
    const auto image = bed.sent(*bed.run(bed.client.send(bed.room, "m.room.message", cases[3].content)));
    auto source = MediaSource::of_content(image["content"]);
    ASSERT_TRUE(source);
    // A plain source is written as its url alone, with no empty fields beside it, and that text
    // reads back to the same url.
    EXPECT_EQ(source->to_json_text(), R"({"url":"mxc://vorna.test/abc"})");
    EXPECT_EQ(MediaSource::from_json_text(source->to_json_text())->url, "mxc://vorna.test/abc");
}

TEST(MatrixSendingTest, ARetriedTransactionPostsOnceAndIdsNeverRepeat) {
    SendingBed bed;
    // A new room may already have events in its timeline, so the test compares against this count
    // and not against a fixed number.
    const auto before = bed.server.timeline(bed.room).size();
    const std::string txn = bed.client.new_txn_id();
    auto first = bed.run(bed.client.send_with_txn(bed.room, "m.room.message", message_content("m.text", "раз"), txn));
    // Same room, type, content and transaction id as the first call. The server must answer with
    // the first event's id and add nothing, which is what makes a retry after a lost answer
    // harmless.
    auto again = bed.run(bed.client.send_with_txn(bed.room, "m.room.message", message_content("m.text", "раз"), txn));
    ASSERT_TRUE(first.ok() && again.ok());
    EXPECT_EQ(*first, *again);
    EXPECT_EQ(bed.server.timeline(bed.room).size(), before + 1);

    std::set<std::string> ids{txn};
    // insert reports false in second when the id is already there, so any repeat among these 100
    // or of txn fails at once.
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(ids.insert(bed.client.new_txn_id()).second);
    // A second client with the same options plays the restarted program. Its first id must miss
    // the 101 collected above, because the server would take a reused id for a retry and drop the
    // new message.
    MatrixClient other(bed.connection_options());
    EXPECT_FALSE(ids.count(other.new_txn_id())) << "a client of a restored session starts no old sequence";

    auto bad = bed.run(bed.client.send("room-without-sigil", "m.room.message", message_content("m.text", "x")));
    ASSERT_FALSE(bad.ok());
    // The kind is Invalid and the text is the sigil fault itself, so a bad room id is told apart
    // from an error code sent by the server.
    EXPECT_EQ(bad.error().kind, MatrixError::Kind::Invalid);
    EXPECT_EQ(bad.error().text(), "leading sigil is incorrect or missing");
}

TEST(MatrixSendingTest, RedactionReceiptsAndTypingShowInTheNextSync) {
    SendingBed bed;
    const auto boris = bed.server.add_user("boris", "Борис");
    bed.server.invite(bed.room, bed.anna, boris);
    bed.server.join(bed.room, boris);
    const std::string message = *bed.run(bed.client.send(bed.room, "m.room.message", message_content("m.text", "лишнее")));
    // The receipt and read marker below still point at this message after its removal; a redacted
    // event keeps its id and its place in the timeline.
    auto redaction = bed.run(bed.client.redact(bed.room, message, "ошибся"));
    ASSERT_TRUE(redaction.ok()) << redaction.error().text();
    ASSERT_TRUE(bed.run(bed.client.send_receipt(bed.room, "m.read", message)).ok());
    // This marks the same event that send_receipt has just marked. The sync is expected to show
    // one receipt from Anna, not two.
    ASSERT_TRUE(bed.run(bed.client.set_read_markers(bed.room, message, message)).ok());
    ASSERT_TRUE(bed.run(bed.client.typing(bed.room, true, 5s)).ok());
    // Sets the typing list on the server for both people, so the sync has someone besides the
    // client's own user to report.
    bed.server.set_typing(bed.room, {bed.anna, boris});

    // Continues from the token of the bed's first sync, so everything done above arrives in this
    // one answer.
    const auto update = bed.sync_on();
    const auto& room = update.joined.at(bed.room);
    bool redacted = false, redaction_seen = false;
    // A removal shows in two ways: the original event comes already marked as redacted, and a
    // separate m.room.redaction event names its target.
    for (const auto& event : room.timeline.events) {
        if (event.event_id == message) redacted = event.redacted();
        if (event.type == "m.room.redaction") redaction_seen = event.redacts() == message;
    }
    EXPECT_TRUE(redacted);
    EXPECT_TRUE(redaction_seen);
    std::vector<std::string> typing;
    std::vector<Receipt> receipts;
    // Both readers are given every ephemeral event. Each must yield nothing for the other's kind,
    // as the exact lists below would otherwise not match.
    for (const auto& ephemeral : room.ephemeral) {
        for (auto& id : typing_user_ids(ephemeral)) typing.push_back(id);
        for (auto& receipt : receipts_of(ephemeral)) receipts.push_back(receipt);
    }
    EXPECT_EQ(typing, (std::vector<std::string>{bed.anna, boris}));
    ASSERT_EQ(receipts.size(), 1u);
    EXPECT_EQ(receipts[0].event_id, message);
    EXPECT_EQ(receipts[0].user_id, bed.anna);
    EXPECT_EQ(receipts[0].type, "m.read");
    EXPECT_TRUE(receipts[0].ts.has_value());
    // The user id is a segment of the request path, and its "@" and ":" are percent-encoded there,
    // so the search has to use the encoded form. The 5s passed to typing goes out as 5000
    // milliseconds.
    const auto typing_body = Json::parse(bed.server.requests_to("PUT", "/typing/" + text::percent_encode(bed.anna)).at(0).body);
    EXPECT_EQ(typing_body, (Json{{"typing", true}, {"timeout", 5000}}));
}

TEST(MatrixSendingTest, ADirectChatCarriesItsStateAndJoinsMDirect) {
    HomeserverBed bed;
    const auto boris = bed.server.add_user("boris", "Борис");
    const auto carol = bed.server.add_user("carol");
    // Set before sign-in to stand for an entry made on another device. "m.direct" is one object
    // for the whole account and a write replaces it, so mark_direct has to merge its entry or
    // Carol's would be lost.
    bed.server.set_account_data(bed.anna, "m.direct", Json{{carol, {"!old:vorna.test"}}});
    bed.sign_in();
    CreateRoomRequest request;
    request.is_direct = true;
    request.preset = "private_chat";
    request.invite = {boris};
    request.initial_state = {Json{{"type", "com.vorna.room"}, {"state_key", ""}, {"content", {{"external", true}}}}};
    auto room = bed.run(bed.client.create_room(request));
    ASSERT_TRUE(room.ok()) << room.error().text();
    const auto body = Json::parse(bed.server.requests_to("POST", "/createRoom").at(0).body);
    // An exact comparison of the body: a field sent as null or as an empty list for something left
    // unset would fail here.
    EXPECT_EQ(body, (Json{{"is_direct", true}, {"preset", "private_chat"}, {"invite", {boris}},
                          {"initial_state", request.initial_state}}))
        << "nothing the request leaves unset is sent";
    EXPECT_EQ(bed.server.state(*room, "com.vorna.room"), (Json{{"external", true}}));
    // The direct flag has to reach Boris's own invite, since that is where his client can learn
    // that the room is a direct chat.
    EXPECT_EQ(bed.server.state(*room, "m.room.member", boris)->value("is_direct", false), true);

    ASSERT_TRUE(bed.run(bed.client.mark_direct(*room, {boris})).ok());
    EXPECT_EQ(bed.server.account_data(bed.anna, "m.direct"), (Json{{carol, {"!old:vorna.test"}}, {boris, {*room}}}))
        << "another device's entries stay";
    // The first sync of this test, with no token. The queries below read client.rooms(), so the
    // room and the account data must have been taken in before them.
    bed.sync();
    EXPECT_EQ(bed.client.rooms().direct_targets(*room), std::vector<std::string>{boris});
    EXPECT_EQ(bed.client.rooms().direct_rooms_with(boris), std::vector<std::string>{*room});
    EXPECT_TRUE(bed.client.rooms().is_direct(*room, bed.anna));
    // The room has no name of its own, so it is called after the other person, even though Boris
    // has been invited and has not joined.
    EXPECT_EQ(bed.client.room_name(*room).text, "Борис");

    // Boris was already invited by create_room. The server's own wording must survive in text(),
    // because M_FORBIDDEN alone does not say why: here it is "already", while a kick without
    // rights speaks of "permission".
    auto refused = bed.run(bed.client.invite(*room, boris));
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().is("M_FORBIDDEN"));
    EXPECT_NE(refused.error().text().find("already"), std::string::npos);
}

TEST(MatrixSendingTest, OnlyTheCreatorRemovesOthers) {
    SendingBed bed;
    const auto boris = bed.server.add_user("boris", "Борис");
    bed.server.invite(bed.room, bed.anna, boris);
    bed.server.join(bed.room, boris);
    auto removed = bed.run(bed.client.kick(bed.room, boris, "чат удалён"));
    ASSERT_TRUE(removed.ok()) << removed.error().text();
    // Removal does not erase the member event; it turns the membership to "leave" and keeps the
    // reason given.
    const auto member = bed.server.state(bed.room, "m.room.member", boris);
    EXPECT_EQ(member->value("membership", ""), "leave");
    EXPECT_EQ(member->value("reason", ""), "чат удалён");

    // The roles are reversed: Anna joins a room that Boris created, so the same kick now comes
    // from a member without the creator's rights.
    const auto theirs = bed.server.create_room(boris);
    bed.server.invite(theirs, boris, bed.anna);
    ASSERT_TRUE(bed.run(bed.client.join(theirs)).ok());
    auto refused = bed.run(bed.client.kick(theirs, boris, "чат удалён"));
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().is("M_FORBIDDEN"));
    EXPECT_NE(refused.error().text().find("permission"), std::string::npos);
}

TEST(MatrixSendingTest, TheOwnDisplayNameIsReadAndSet) {
    HomeserverBed bed;
    bed.sign_in();
    auto before = bed.run(bed.client.display_name(bed.anna));
    ASSERT_TRUE(before.ok());
    EXPECT_EQ(*before, std::optional<std::string>("Анна"));
    ASSERT_TRUE(bed.run(bed.client.set_display_name("Анна Петрова")).ok());
    EXPECT_EQ(bed.server.display_name(bed.anna), "Анна Петрова");
    const auto nobody = bed.server.add_user("nobody");
    // A user without a display name is a successful answer holding nullopt, so callers have two
    // layers to check: whether the request worked, and whether there is a name.
    EXPECT_EQ(*bed.run(bed.client.display_name(nobody)), std::nullopt);
}

TEST(MatrixSendingTest, MediaGoUpAndComeBackWithinTheCap) {
    // The same round trip runs against a server with the current media routes and one that offers
    // just the old ones; the client has to manage both without being told which it faces.
    for (const bool legacy : {false, true}) {
        test::FakeHomeserver::Options options;
        options.legacy_media_only = legacy;
        HomeserverBed bed(options);
        bed.sign_in();
        // Twice the 100'000 cap used further down, so one upload serves both the full download and
        // the capped one.
        const std::string bytes(200'000, '\x7f');
        auto uri = bed.run(bed.client.upload(bytes, "audio/ogg", "голос.ogg"));
        ASSERT_TRUE(uri.ok()) << uri.error().text();
        EXPECT_EQ(bed.server.media(*uri), bytes);
        const auto upload = bed.server.requests_to("POST", "/upload").at(0);
        // The name goes into the query as percent-encoded UTF-8: its first letter "г" is the bytes
        // D0 B3, hence %D0%B3.
        EXPECT_NE(upload.target.find("filename=%D0%B3"), std::string::npos) << upload.target;

        auto back = bed.run(bed.client.download(MediaSource{*uri, nullptr}));
        ASSERT_TRUE(back.ok()) << (legacy ? "legacy: " : "") << back.error().text();
        EXPECT_EQ(back->bytes, bytes);
        EXPECT_EQ(back->content_type, "audio/ogg");

        // Going over the cap is an error of kind BadAnswer; the caller does not get the first
        // 100'000 bytes as if they were the file.
        auto capped = bed.run(bed.client.download(MediaSource{*uri, nullptr}, 100'000));
        ASSERT_FALSE(capped.ok());
        EXPECT_EQ(capped.error().kind, MatrixError::Kind::BadAnswer);
        // This address is well formed, so it is sent, and the server's M_NOT_FOUND comes back. The
        // malformed ones below get kind Invalid instead.
        auto missing = bed.run(bed.client.download(MediaSource{"mxc://vorna.test/none", nullptr}));
        ASSERT_FALSE(missing.ok());
        EXPECT_TRUE(missing.error().is("M_NOT_FOUND"));
    }
    HomeserverBed bed;
    bed.sign_in();
    // A wrong scheme, a media id that climbs out of its path with "..", and an empty media id.
    for (const char* uri : {"https://elsewhere/x", "mxc://vorna.test/../../secret", "mxc://vorna.test/"}) {
        auto refused = bed.run(bed.client.download(MediaSource{uri, nullptr}));
        ASSERT_FALSE(refused.ok()) << uri;
        EXPECT_EQ(refused.error().kind, MatrixError::Kind::Invalid) << uri;
    }
    // The error kind alone would not show whether a request went out; the server's record confirms
    // that none reached the path the second address aims at.
    EXPECT_TRUE(bed.server.requests_to("GET", "/secret").empty());
}

}  // namespace
}  // namespace vrk::chat::matrix
