// The contents of the program's own that we send, and that the conversion of
// received events reads back the same.
#include <gtest/gtest.h>

#include "chat/client/event_conversion.hpp"
#include "chat/client/sent_contents.hpp"

namespace {

using namespace vrk::chat;
namespace json = vrk::json;

// Builds message contents and compares them as JSON values, then wraps the built notes in an event
// and passes them through convert_event to see that kind, file name and metadata survive the round
// trip. The literals go through parse, which dereferences the strict parser's result directly, so
// each one has to be valid JSON. The last test covers the media type helper on its own.
json::Value parse(std::string_view text) {
    return *json::parse_strict(text);
}

TEST(SentContents, MailCardBodyIsTheNoteAndTheSummary) {
    const json::Value card = parse(R"({"subject":"Счёт №5","from":"Олег <o@x.ru>","uid":12})");
    // A note of nothing but whitespace counts as no note, so the body is the summary alone. Any
    // other note is trimmed and set apart from the summary by one blank line.
    const std::pair<const char*, const char*> cases[] = {
        {"", "📧 Письмо «Счёт №5» — Олег <o@x.ru>"},
        {"  \n ", "📧 Письмо «Счёт №5» — Олег <o@x.ru>"},
        {"  Глянь, пожалуйста \n", "Глянь, пожалуйста\n\n📧 Письмо «Счёт №5» — Олег <o@x.ru>"},
    };
    for (const auto& [note, body] : cases) {
        const json::Value content = mail_card_content(card, note);
        EXPECT_EQ(content,
                  (json::Value{{"msgtype", "m.text"}, {"body", body}, {"com.vorna.mail", card}}))
            << note;
    }
    // A subject that is a number and a sender that is null both read as empty text, which leaves
    // just the frame of the summary.
    EXPECT_EQ(mail_card_content(parse(R"({"subject":42,"from":null})"), "")["body"],
              "📧 Письмо «» — ");
    // A card that is not an object gives the same empty summary instead of failing.
    EXPECT_EQ(mail_card_content(parse(R"("not a card")"), "")["body"], "📧 Письмо «» — ");
}

TEST(SentContents, ProtocolIsANoticeWithItsCard) {
    const json::Value card = parse(R"({"title":"Планёрка","items":[1]})");
    EXPECT_EQ(
        protocol_content("Итоги", card),
        (json::Value{{"msgtype", "m.notice"}, {"body", "Итоги"}, {"com.vorna.protocol", card}}));
}

TEST(SentContents, VoiceAndVideoNotesCarryTheirMetadata) {
    const UploadedNote note{"n.ogg", "audio/ogg", 1234, "mxc://s/n"};
    struct Case {
        const char* kind;
        const char* meta;
        const char* content;
    };
    // A whole-number duration is copied, for voice into both info and the audio block, while 3.5
    // or a missing one becomes 0. A missing waveform becomes an empty array. For video, w and h
    // default to 480 and shape to "round", but a value that is present is passed on with its type
    // unchanged: "360" stays a string.
    const Case cases[] = {
        {"voice", R"({"duration":3200,"waveform":[1,2,3]})",
         R"({"msgtype":"m.audio","body":"Голосовое сообщение","filename":"n.ogg","url":"mxc://s/n",
             "info":{"mimetype":"audio/ogg","size":1234,"duration":3200},
             "org.matrix.msc1767.audio":{"duration":3200,"waveform":[1,2,3]},"org.matrix.msc3245.voice":{}})"},
        {"voice", R"({"duration":3.5})",
         R"({"msgtype":"m.audio","body":"Голосовое сообщение","filename":"n.ogg","url":"mxc://s/n",
             "info":{"mimetype":"audio/ogg","size":1234,"duration":0},
             "org.matrix.msc1767.audio":{"duration":0,"waveform":[]},"org.matrix.msc3245.voice":{}})"},
        // Only "voice" exactly is a voice message.
        {"Voice", R"({})",
         R"({"msgtype":"m.video","body":"Видеосообщение","filename":"n.ogg","url":"mxc://s/n",
             "info":{"mimetype":"audio/ogg","size":1234,"duration":0,"w":480,"h":480},
             "com.vorna.video_note":{"shape":"round"}})"},
        {"videonote", R"({"duration":7000,"w":640,"h":"360","shape":"square"})",
         R"({"msgtype":"m.video","body":"Видеосообщение","filename":"n.ogg","url":"mxc://s/n",
             "info":{"mimetype":"audio/ogg","size":1234,"duration":7000,"w":640,"h":"360"},
             "com.vorna.video_note":{"shape":"square"}})"},
        {"videonote", R"("not an object")",
         R"({"msgtype":"m.video","body":"Видеосообщение","filename":"n.ogg","url":"mxc://s/n",
             "info":{"mimetype":"audio/ogg","size":1234,"duration":0,"w":480,"h":480},
             "com.vorna.video_note":{"shape":"round"}})"},
    };
    // Both sides are compared as parsed values, so the line breaks and indentation inside the raw
    // literals do not matter.
    for (const Case& c : cases)
        EXPECT_EQ(note_content(c.kind, note, parse(c.meta)), parse(c.content)) << c.meta;
    // The kind taken on its own has to follow the same case-sensitive match as note_content, or a
    // note's row and its content would disagree.
    EXPECT_EQ(note_kind("voice"), "voice");
    EXPECT_EQ(note_kind("Voice"), "videonote");
}

TEST(SentContents, SentNotesReadBackAsTheirKind) {
    const UploadedNote note{"n.webm", "video/webm", 99, "mxc://s/n"};
    // row.media_meta is compared with these literals as text, so they must have the exact form the
    // conversion writes: no spaces and the keys in this order. The default w and h of 480 that
    // note_content adds for the video note do not come back in it.
    const std::pair<const char*, const char*> cases[] = {
        {"voice", R"({"duration":3200,"waveform":[1,2,3]})"},
        {"videonote", R"({"duration":7000,"shape":"square"})"},
    };
    for (const auto& [kind, meta] : cases) {
        json::Value event{{"type", "m.room.message"},
                          {"sender", "@a:s"},
                          {"event_id", "$e"},
                          {"origin_server_ts", 1}};
        event["content"] = note_content(kind, note, parse(meta));
        const auto change = convert_event(event, TimelineRoom{"!r:s", "@me:s", {}});
        // This has to stop the test on failure, because the next line dereferences change.
        ASSERT_TRUE(change) << kind;
        const MessageRow& row = std::get<TimelineChange::Message>(change->change).row;
        EXPECT_EQ(row.kind, kind);
        // The label that note_content puts in the body, such as "Голосовое сообщение", is not kept
        // as the row's text.
        EXPECT_EQ(row.body, "");
        EXPECT_EQ(row.file_name, "n.webm");
        EXPECT_EQ(row.media_meta, meta);
    }
}

TEST(SentContents, MediaTypeEssenceDropsParameters) {
    // The result is trimmed, lower-cased and cut at the semicolon. It needs exactly one slash with
    // something on both sides, so "audio/" and "audio/ogg/x" give nothing, and neither do the
    // Cyrillic letters in "аудио/ogg".
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"audio/ogg", "audio/ogg"},     {"Audio/OGG; codecs=opus", "audio/ogg"},
        {" video/webm ", "video/webm"}, {"application/vnd.ms-excel", "application/vnd.ms-excel"},
        {"audio", std::nullopt},        {"audio/", std::nullopt},
        {"/ogg", std::nullopt},         {"аудио/ogg", std::nullopt},
        {"audio/ogg/x", std::nullopt},  {"", std::nullopt},
    };
    for (const auto& [mime, essence] : cases) EXPECT_EQ(media_type_essence(mime), essence) << mime;
}

}  // namespace
