// What a sync answer brings into the chat cache and which notices it raises:
// a colleague's message, the same answer handled twice, edits, removals and
// reactions, typing and read receipts, a call ring, a room the user left.
#include <gtest/gtest.h>

#include "tests/chat/core/chat_bed.hpp"

namespace vrk::chat::test {
namespace {

// Each test builds its own ChatBed, lets the fake homeserver produce events, has the client take
// in a sync answer, and then looks at two results: rows in the cache and the queue of notices.
// Four of the tests begin with a joined room and compare whole notice lists; the ring test checks
// its three notices by position, so order counts in either form. Where a setup sync comes first,
// take_notices is called straight after it, because leftovers from the setup would otherwise show
// up in the later comparison.
TEST(ChatSyncHandlingTest, AColleaguesMessageLandsInTheCacheAndRaisesNewMessageThenRoomsChanged) {
    ChatBed bed;
    const auto room = bed.joined_room();
    const auto event = bed.say(room, bed.boris, "Собрание  в\nпять");

    // The request is made by hand instead of through bed.sync() because the test has to keep the
    // answer and pass the same object to the client a second time.
    matrix::SyncRequest request{bed.matrix->next_batch(), std::nullopt, {}, false};
    auto answer = bed.run(bed.matrix->sync(request));
    ASSERT_TRUE(answer.ok());
    bed.run(bed.client->handle_sync_response(*answer));

    auto stored = bed.cache->message(event);
    ASSERT_TRUE(stored.ok() && stored->has_value());
    EXPECT_EQ((*stored)->body, "Собрание  в\nпять");
    EXPECT_EQ((*stored)->sender_name, "Борис");
    EXPECT_FALSE((*stored)->mine);

    const auto notices = bed.take_notices();
    ASSERT_EQ(notices.size(), 2u);
    const auto* message = std::get_if<ChatNotice::NewMessage>(&notices[0].notice);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->room_id, room);
    EXPECT_EQ(message->room_name, "Отдел");
    EXPECT_EQ(message->sender, bed.boris);
    EXPECT_EQ(message->sender_name, "Борис");
    // The cached body keeps its double space and line break, while the preview folds each run of
    // whitespace into one space: "Собрание  в\nпять" becomes "Собрание в пять".
    EXPECT_EQ(message->preview, "Собрание в пять");
    EXPECT_FALSE(message->mine);
    EXPECT_FALSE(message->is_direct);
    EXPECT_EQ(notices[1], ChatNotice{ChatNotice::RoomsChanged{}});

    // No new request is made here, so the event ids are the same as before. Even RoomsChanged must
    // stay silent, since the whole list has to be empty.
    bed.run(bed.client->handle_sync_response(*answer));
    EXPECT_TRUE(bed.take_notices().empty()) << "an event delivered twice is stored and told once";
}

TEST(ChatSyncHandlingTest, EditsRemovalsAndReactionsChangeCachedMessages) {
    ChatBed bed;
    const auto room = bed.joined_room();
    const auto first = bed.say(room, bed.boris, "черновик");
    const auto second = bed.say(room, bed.boris, "лишнее");
    bed.sync();
    bed.take_notices();

    // An edit is itself an m.room.message, so it has to be told apart by its m.replace relation.
    // The cached text must come from m.new_content ("итог") and not from the outer body ("*
    // итог").
    bed.server.post(room, bed.boris, "m.room.message",
                    Json{{"msgtype", "m.text"},
                         {"body", "* итог"},
                         {"m.new_content", {{"msgtype", "m.text"}, {"body", "итог"}}},
                         {"m.relates_to", {{"rel_type", "m.replace"}, {"event_id", first}}}});
    bed.server.post(room, bed.anna, "m.reaction",
                    Json{{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", first}, {"key", "👍"}}}});
    bed.server.post(room, bed.boris, "m.room.redaction", Json{{"redacts", second}});
    bed.sync();

    auto edited = bed.cache->message(first);
    ASSERT_TRUE(edited.ok() && edited->has_value());
    EXPECT_EQ((*edited)->body, "итог");
    EXPECT_TRUE((*edited)->edited);
    EXPECT_EQ((*edited)->reactions.size(), 1u);
    // A removed message keeps its row and is flagged as deleted, so has_value must still hold
    // after the redaction.
    auto removed = bed.cache->message(second);
    ASSERT_TRUE(removed.ok() && removed->has_value());
    EXPECT_TRUE((*removed)->deleted);
    // The edit, the reaction and the redaction arrive in one answer and are told as a single
    // MessagesChanged for the room. The edit raises no NewMessage.
    EXPECT_EQ(bed.take_notices(), (std::vector<ChatNotice>{{ChatNotice::MessagesChanged{room}},
                                                            {ChatNotice::RoomsChanged{}}}));
}

TEST(ChatSyncHandlingTest, TypingLeavesTheUserOutAndReceiptsMoveMarks) {
    ChatBed bed;
    const auto room = bed.joined_room();
    const auto event = bed.say(room, bed.boris, "прочтите");
    bed.sync();
    // The count has to be 1 here, or the later check for 0 would prove nothing about the user's
    // own receipt.
    ASSERT_EQ(bed.room_row(room)->unread, 1);
    bed.take_notices();

    // Both people are reported as typing, yet the notice expected below lists Boris alone: the
    // signed-in user's own id is dropped.
    bed.server.set_typing(room, {bed.anna, bed.boris});
    bed.server.set_receipt(room, bed.boris, event);
    bed.server.set_receipt(room, bed.anna, event);
    bed.sync();

    EXPECT_EQ(bed.take_notices(),
              (std::vector<ChatNotice>{{ChatNotice::Typing{room, {{bed.boris, "Борис"}}}},
                                       {ChatNotice::ReceiptsChanged{room}},
                                       {ChatNotice::RoomsChanged{}}}));
    EXPECT_EQ(bed.room_row(room)->unread, 0) << "read on another device";
    auto read = bed.cache->message(event);
    ASSERT_TRUE(read.ok() && read->has_value());
    // Two receipts point at this event, one from its sender and one from the signed-in user, but
    // the count is 1, so it is not a plain tally of receipts.
    EXPECT_EQ((*read)->read_by, 1);

    // With just the user typing, the filtered list is empty. The notice must still go out, because
    // the last one named Boris and a listener would go on showing him.
    bed.server.set_typing(room, {bed.anna});
    bed.sync();
    EXPECT_EQ(bed.take_notices(), (std::vector<ChatNotice>{{ChatNotice::Typing{room, {}}}}))
        << "the indicator is cleared when only the user types";
}

TEST(ChatSyncHandlingTest, ARingForTheUserRingsAfterItsMessage) {
    ChatBed bed;
    const auto room = bed.joined_room();
    // The ring travels in an extra key of an ordinary message, so one event has to yield both a
    // NewMessage and an IncomingCall. Its "to" list names the signed-in user.
    bed.server.post(room, bed.boris, "m.room.message",
                    Json{{"msgtype", "m.notice"},
                         {"body", "📞 Зовут в звонок"},
                         {"com.vorna.call", {{"action", "ring"}, {"call_id", "c1"}, {"video", true}, {"to", {bed.anna}}}}});
    bed.sync();
    const auto notices = bed.take_notices();
    // The size is asserted before indexing. The order is message, call, then RoomsChanged, so a
    // listener learns of the message before the call that refers to the same room.
    ASSERT_EQ(notices.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<ChatNotice::NewMessage>(notices[0].notice));
    const auto* call = std::get_if<ChatNotice::IncomingCall>(&notices[1].notice);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->call_id, "c1");
    EXPECT_TRUE(call->video);
    EXPECT_EQ(call->room_name, "Отдел");
    EXPECT_EQ(call->sender_name, "Борис");
    EXPECT_EQ(notices[2], ChatNotice{ChatNotice::RoomsChanged{}});
}

TEST(ChatSyncHandlingTest, ALeftRoomIsForgotten) {
    ChatBed bed;
    const auto room = bed.joined_room();
    bed.say(room, bed.boris, "до встречи");
    bed.sync();
    // The row must exist first; otherwise its absence after leaving would pass without anything
    // having been removed.
    ASSERT_TRUE(bed.room_row(room).has_value());
    bed.take_notices();

    bed.server.leave(room, bed.anna);
    bed.sync();
    EXPECT_FALSE(bed.room_row(room).has_value());
    // Leaving is told through RoomsChanged alone, with no notice about the messages the room held.
    EXPECT_EQ(bed.take_notices(), (std::vector<ChatNotice>{{ChatNotice::RoomsChanged{}}}));
}

}  // namespace
}  // namespace vrk::chat::test
