// Forwarding a cached message: what may go, the marker naming the first
// author, and the content of the copy.
#include <gtest/gtest.h>

#include "chat/client/forwarding.hpp"

namespace {

using namespace vrk::chat;
namespace json = vrk::json;

// The text must be valid JSON, as the value is taken straight from the result. Broken marker and
// mail texts are therefore given to the functions under test and never to this helper.
json::Value parse(std::string_view text) {
    return *json::parse_strict(text);
}

// A forwardable row by default: not deleted, with no earlier marker and no mail card. The sender,
// name and time are what a new forward marker is made of.
MessageRow source(std::string kind) {
    MessageRow r;
    r.event_id = "$src";
    r.room_id = "!a:s";
    r.sender = "@anna=corp.ru:s";
    r.sender_name = "Анна";
    r.ts = 1765000000000;
    r.kind = std::move(kind);
    r.body = "Текст";
    return r;
}

// The deleted row has the otherwise allowed kind "text", so its refusal shows that the flag is
// checked apart from the kind.
TEST(Forwarding, RemovedCallsAndUndecryptableCannotGo) {
    MessageRow deleted = source("text");
    deleted.deleted = true;
    for (const MessageRow& r : {deleted, source("call"), source("undecryptable")}) {
        const auto status = check_forwardable(r);
        ASSERT_FALSE(status) << r.kind;
        EXPECT_EQ(status.error().text(), "чаты: такое сообщение переслать нельзя");
    }
    for (const char* kind : {"text", "notice", "emote", "file", "image", "video", "audio", "voice",
                             "videonote", "protocol"})
        EXPECT_TRUE(check_forwardable(source(kind))) << kind;
}

TEST(Forwarding, AChainOfForwardsNamesTheFirstAuthor) {
    MessageRow first = source("text");
    EXPECT_EQ(forward_marker(first),
              parse(R"({"from":"Анна","sender":"@anna=corp.ru:s","ts":1765000000000})"));

    MessageRow again = source("text");
    again.fwd = R"({"from":"Борис","sender":"@boris:s","ts":5})";
    // An existing marker is passed on unchanged. The row itself was sent by Anna, but the copy
    // still names Борис and his time 5.
    EXPECT_EQ(forward_marker(again), parse(again.fwd));

    // A marker text that is no object is no marker.
    for (const char* fwd : {R"("Борис")", "{broken", "[1]"}) {
        again.fwd = fwd;
        // With an unusable marker the row's own sender is named instead. The three texts are a
        // JSON string, invalid JSON and an array.
        EXPECT_EQ(forward_marker(again)["from"], "Анна") << fwd;
    }
}

TEST(Forwarding, TextsGetANewContentWithTheirMailCard) {
    MessageRow emote = source("emote");
    EXPECT_EQ(forwarded_text_content(emote), parse(R"({"msgtype":"m.emote","body":"Текст",
                        "com.vorna.forward":{"from":"Анна","sender":"@anna=corp.ru:s","ts":1765000000000}})"));
    MessageRow card = source("text");
    card.mail = R"({"subject":"Счёт"})";
    EXPECT_EQ(forwarded_text_content(card)["com.vorna.mail"], parse(card.mail));
    card.mail = "not json";
    // A card that cannot be parsed is left out and the text is still forwarded.
    EXPECT_FALSE(forwarded_text_content(card).contains("com.vorna.mail"));
    // Tells the two ways of forwarding apart: a notice is rebuilt from the cached row, while a
    // voice message needs the content of its source event.
    EXPECT_TRUE(forwards_as_new_text("notice"));
    EXPECT_FALSE(forwards_as_new_text("voice"));
}

TEST(Forwarding, OtherKindsResendTheSourceContentAlone) {
    const json::Value event =
        parse(R"({"type":"m.room.message","event_id":"$src","sender":"@anna=corp.ru:s",
        "content":{"msgtype":"m.audio","body":"Голосовое сообщение","url":"mxc://s/v","org.matrix.msc3245.voice":{},
                   "m.relates_to":{"m.in_reply_to":{"event_id":"$q"}},"m.mentions":{"room":true},
                   "m.new_content":{"body":"x"},"com.vorna.forward":{"from":"старый"}}})");
    // The address and voice key survive, but the reply, mentions and edit text belong to the old
    // place and are dropped. The marker in the event gives way to one made from the row, which has
    // no earlier marker and so names Anna.
    const auto content = forwarded_event_content(event, source("voice"));
    ASSERT_TRUE(content);
    EXPECT_EQ(*content,
              parse(R"({"msgtype":"m.audio","body":"Голосовое сообщение","url":"mxc://s/v",
        "org.matrix.msc3245.voice":{},
        "com.vorna.forward":{"from":"Анна","sender":"@anna=corp.ru:s","ts":1765000000000}})"));

    const std::pair<const char*, const char*> refused[] = {
        {R"({"type":"m.room.encrypted","content":{"algorithm":"m.megolm.v1.aes-sha2","ciphertext":"x"}})",
         "чаты: исходное сообщение ещё не расшифровано — переслать его пока нельзя"},
        {R"({"type":"m.room.message","content":{},"unsigned":{"redacted_because":{}}})",
         "чаты: такое сообщение переслать нельзя"},
    };
    for (const auto& [ev, text] : refused) {
        // The row passed in is forwardable, so each refusal must come from the event: one is still
        // encrypted, the other has been removed.
        const auto r = forwarded_event_content(parse(ev), source("file"));
        ASSERT_FALSE(r) << ev;
        EXPECT_EQ(r.error().text(), text);
    }
    // The cause is appended to a fixed prefix as it was given.
    EXPECT_EQ(forward_source_failed("M_NOT_FOUND").text(),
              "чаты: исходное сообщение не загрузилось: M_NOT_FOUND");
}

}  // namespace
