// Files, pictures, voice messages and video notes sent and fetched back: the
// contents the homeserver receives, the cached rows, the server's size limit
// and the download cap in the user's words, and a file not ready yet.
#include <gtest/gtest.h>

#include "chat/client/chat_media.hpp"
#include "tests/chat/send/send_bed.hpp"

namespace vrk::chat::test {
namespace {

TEST(ChatMediaTest, EachKindGoesUpAndComesBack) {
    SendBed bed;
    const std::string room = bed.own_group();
    // One row holds what is sent and what must come of it, both in the event on the server and in
    // the cached row. kind and meta are passed on only when note is true.
    struct Case {
        const char* name;
        bool note;  // voice message or video note, else an ordinary file
        std::string kind, mime, meta;
        const char* msgtype;
        const char* cached_kind;
        const char* cached_mime;
        Json info;  // expected "info" of the content
    };
    // The rows cover how types and kinds are normalised. "image/PNG" is lower-cased, "что-то" is
    // no media type and becomes application/octet-stream, and "; codecs=opus" is cut off. The kind
    // is compared exactly: "Voice" with a capital is not "voice" and goes out as a video note,
    // with a duration of 0 when the meta gives none and a frame of 480 by 480.
    const std::vector<Case> cases = {
        {"picture", false, "", "image/PNG", "", "m.image", "image", "image/png", Json{{"mimetype", "image/png"}, {"size", 10}}},
        {"document", false, "", "application/pdf", "", "m.file", "file", "application/pdf",
         Json{{"mimetype", "application/pdf"}, {"size", 10}}},
        {"not a media type", false, "", "что-то", "", "m.file", "file", "application/octet-stream",
         Json{{"mimetype", "application/octet-stream"}, {"size", 10}}},
        {"voice", true, "voice", "audio/ogg; codecs=opus", R"({"duration":3200,"waveform":[1,2,3]})", "m.audio", "voice",
         "audio/ogg", Json{{"mimetype", "audio/ogg"}, {"size", 10}, {"duration", 3200}}},
        {"Voice is a video note", true, "Voice", "video/webm", "{}", "m.video", "videonote", "video/webm",
         Json{{"mimetype", "video/webm"}, {"size", 10}, {"duration", 0}, {"w", 480}, {"h", 480}}},
    };
    std::string voice_id;
    for (const auto& c : cases) {
        // Five Cyrillic letters take two bytes each in UTF-8, so the expected size of 10 also
        // shows that bytes are counted, not characters.
        const std::string bytes = "байты";  // 10 bytes
        auto sent = c.note ? bed.run(send_media(*bed.client, room, "запись", c.mime, bytes, c.kind,
                                                json::parse_strict(c.meta).value()))
                           : bed.run(send_file(*bed.client, room, "запись", c.mime, bytes));
        ASSERT_TRUE(sent.ok()) << c.name << ": " << sent.error().text();
        if (c.kind == "voice") voice_id = sent->event_id;
        // The content is taken from the server's timeline, so it shows what was really sent and
        // not what the client reports about it.
        const Json content = bed.event(room, sent->event_id)["content"];
        EXPECT_EQ(content["msgtype"], c.msgtype) << c.name;
        EXPECT_EQ(content["info"], c.info) << c.name;
        EXPECT_EQ(sent->kind, c.cached_kind) << c.name;
        EXPECT_EQ(sent->mime, c.cached_mime) << c.name;
        EXPECT_EQ(sent->size, 10) << c.name;
        EXPECT_TRUE(sent->mine) << c.name;
        if (c.note) {
            // Both sides are parsed first, so spacing in the stored text does not matter.
            EXPECT_EQ(json::parse_strict(sent->media_meta).value(), json::parse_strict(c.meta).value()) << c.name;
        }

        // Only the event id is given, so the name, the type and the place of the bytes have to be
        // found from what sending left behind.
        auto fetched = bed.run(download_media(*bed.client, sent->event_id));
        ASSERT_TRUE(fetched.ok()) << c.name << ": " << fetched.error().text();
        EXPECT_EQ(fetched->bytes, bytes) << c.name;
        EXPECT_EQ(fetched->file_name, "запись") << c.name;
        EXPECT_EQ(fetched->mime, c.cached_mime) << c.name;
    }
    const Json voice = bed.event(room, voice_id);
    // The waveform belongs here and not in "info", where the exact comparison above would have
    // failed on it. The outer parentheses keep the macro from splitting the braces at their
    // commas.
    EXPECT_EQ(voice["content"]["org.matrix.msc1767.audio"], (Json{{"duration", 3200}, {"waveform", {1, 2, 3}}}));
    EXPECT_TRUE(voice["content"].contains("org.matrix.msc3245.voice"));
}

TEST(ChatMediaTest, LimitsAndMissingFilesReadInRussian) {
    SendBed bed;
    const std::string room = bed.own_group();
    // The count is taken before the failing upload, so that an event posted without its file would
    // show up as one more.
    const std::size_t before = bed.server.timeline(room).size();

    bed.server.fail_next("/upload", 413, Json{{"errcode", "M_TOO_LARGE"}, {"error", "Файл больше 50 МБ"}});
    auto too_large = bed.run(send_file(*bed.client, room, "отчёт.pdf", "application/pdf", "много байт"));
    ASSERT_FALSE(too_large.ok());
    // The server's own text is kept and put after the client's prefix, so the user reads the
    // actual limit.
    EXPECT_EQ(too_large.error().text(), "чаты: файл не загрузился: Файл больше 50 МБ");
    EXPECT_EQ(bed.server.timeline(room).size(), before);

    // The file is 2000 bytes and the cap below 1000. Sending succeeds, so the failure that follows
    // comes from the download.
    auto sent = bed.run(send_file(*bed.client, room, "отчёт.pdf", "application/pdf", std::string(2000, 'x')));
    ASSERT_TRUE(sent.ok()) << sent.error().text();
    auto capped = bed.run(download_media(*bed.client, sent->event_id, 1000));
    ASSERT_FALSE(capped.ok());
    EXPECT_EQ(capped.error().kind(), CoreError::Kind::Chat);

    // An id without a cached row reads as "not found", unlike the cached row below, whose file may
    // still arrive.
    auto unknown = bed.run(download_media(*bed.client, "$нет"));
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error().text(), "не найдено: файл");

    // A file sent from another device shows up before its source is stored.
    MessageRow pending;
    // The row has a name and a kind but no media source. The user is therefore asked to try again
    // shortly, not told that the file does not exist.
    pending.event_id = "$свежий";
    pending.room_id = room;
    pending.kind = "file";
    pending.file_name = "смета.xlsx";
    ASSERT_TRUE(bed.cache->insert_message(pending).ok());
    auto early = bed.run(download_media(*bed.client, "$свежий"));
    ASSERT_FALSE(early.ok());
    EXPECT_EQ(early.error().text(), "чаты: файл ещё загружается — попробуйте через несколько секунд");
}

}  // namespace
}  // namespace vrk::chat::test
