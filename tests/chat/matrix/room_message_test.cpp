// Received message contents read into their typed form: what our own senders
// build reads back the same, and what other clients send in odd shapes reads
// as absent rather than failing.
#include <gtest/gtest.h>

#include "chat/matrix/wire/room_message.hpp"

namespace vrk::chat::matrix {
namespace {

using Json = nlohmann::json;

// Feeds message contents to RoomMessage::from_content and Annotation::from_content and checks
// which typed fields come out filled. The first test goes full circle through the builders used
// for sending; the second runs a table of malformed or unusual contents. A missing or non-text
// msgtype makes the whole message unreadable, whereas a bad detail such as a size or duration
// empties just its own field and leaves the rest usable.
TEST(MatrixRoomMessageTest, OurOwnContentsReadBack) {
    const auto image = RoomMessage::from_content(
        media_content("m.image", "подпись", "IMG_1.jpg", "mxc://vorna.test/abc", MediaInfo{"image/jpeg", 1024, 7000, 640, 480}));
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->is_file());
    EXPECT_EQ(image->body, "подпись");
    EXPECT_EQ(image->filename, std::optional<std::string>("IMG_1.jpg"));
    EXPECT_EQ(image->mimetype, "image/jpeg");
    EXPECT_EQ(image->size, 1024u);
    EXPECT_EQ(image->duration_ms, 7000);
    ASSERT_TRUE(image->source);
    EXPECT_EQ(image->source->url, "mxc://vorna.test/abc");

    Json reply_content = message_content("m.text", "> цитата\n\nответ");
    add_reply(reply_content, "$orig");
    const auto reply = RoomMessage::from_content(reply_content);
    // A reply and an edit both sit under the relation key, so the reader must keep them apart: a
    // reply fills reply_to and leaves replaces empty, or it would be taken for a change to the
    // quoted message.
    EXPECT_EQ(reply->reply_to, "$orig");
    EXPECT_EQ(reply->replaces, "");

    const auto edit = RoomMessage::from_content(edit_content("$orig", message_content("m.notice", "новое")));
    EXPECT_EQ(edit->replaces, "$orig");
    EXPECT_EQ(edit->rel_type, "m.replace");
    // The replacement text is read from new_content, since the outer body of an edit carries a "*
    // " prefix.
    EXPECT_EQ(edit->new_content["body"], "новое");
    EXPECT_EQ(edit->msgtype, "m.notice");

    const auto reaction = Annotation::from_content(reaction_content("$orig", "👍"));
    ASSERT_TRUE(reaction);
    EXPECT_EQ(reaction->event_id, "$orig");
    EXPECT_EQ(reaction->key, "👍");
}

TEST(MatrixRoomMessageTest, OddShapesReadAsAbsent) {
    // The expected columns follow the reader's way of saying "absent": duration becomes nullopt,
    // size becomes 0 and source has no value. For a row that is not readable these three are not
    // looked at.
    struct Case {
        const char* name;
        Json content;
        bool readable;
        std::optional<std::int64_t> duration;
        std::uint64_t size;
        bool source;
    };
    // Bad numbers are dropped, not converted: 4200.5 is not rounded to a duration, and a size of
    // -5 gives 0 instead of wrapping to a huge unsigned value. A url that is the number 5 gives no
    // source, while an encrypted file's source is found under "file" with no top-level url
    // present.
    const std::vector<Case> cases = {
        {"no msgtype", Json{{"body", "x"}}, false, {}, 0, false},
        {"msgtype not text", Json{{"msgtype", 1}, {"body", "x"}}, false, {}, 0, false},
        {"location", Json{{"msgtype", "m.location"}, {"body", "здесь"}, {"geo_uri", "geo:1,2"}}, true, {}, 0, false},
        {"file without info", Json{{"msgtype", "m.file"}, {"body", "a.pdf"}, {"url", "mxc://s/a"}}, true, {}, 0, true},
        {"fractional duration", Json{{"msgtype", "m.video"}, {"body", "v"}, {"url", "mxc://s/v"}, {"info", {{"duration", 4200.5}}}},
         true, {}, 0, true},
        {"negative duration and size", Json{{"msgtype", "m.audio"}, {"body", "a"}, {"info", {{"duration", -1}, {"size", -5}}}},
         true, {}, 0, false},
        {"info not an object", Json{{"msgtype", "m.image"}, {"body", "i"}, {"info", "big"}, {"url", 5}}, true, {}, 0, false},
        {"encrypted file", Json{{"msgtype", "m.file"}, {"body", "f"}, {"file", {{"url", "mxc://s/e"}, {"v", "v2"}}}, {"info", {{"size", 10}}}},
         true, {}, 10, true},
    };
    for (const auto& c : cases) {
        const auto message = RoomMessage::from_content(c.content);
        ASSERT_EQ(message.has_value(), c.readable) << c.name;
        // A row that is rightly unreadable ends here, because there is no message to dereference.
        if (!message) continue;
        EXPECT_EQ(message->duration_ms, c.duration) << c.name;
        EXPECT_EQ(message->size, c.size) << c.name;
        EXPECT_EQ(message->source.has_value(), c.source) << c.name;
    }
    // One wrong entry does not spoil the list: of "@a:s" and the number 3, the text is kept and
    // the number skipped. The thread's event id goes to related_event_id.
    const auto mentions = RoomMessage::from_content(
        Json{{"msgtype", "m.text"}, {"body", "@room"}, {"m.mentions", {{"user_ids", {"@a:s", 3}}, {"room", true}}},
             {"m.relates_to", {{"rel_type", "m.thread"}, {"event_id", "$root"}}}});
    EXPECT_EQ(mentions->mentioned_user_ids, std::vector<std::string>{"@a:s"});
    EXPECT_TRUE(mentions->mentions_room);
    EXPECT_EQ(mentions->replaces, "") << "a thread is no edit";
    EXPECT_EQ(mentions->related_event_id, "$root");
    // An annotation with a target but no key does not read as a reaction, as there would be
    // nothing to show or count.
    EXPECT_FALSE(Annotation::from_content(Json{{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", "$x"}}}}));
}

}  // namespace
}  // namespace vrk::chat::matrix
