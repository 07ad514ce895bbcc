// Chat messages as text lines: the marker of each kind, and which messages
// give no line at all.
#include <gtest/gtest.h>

#include "core/chat/message_text.hpp"
#include "core/json/writer.hpp"

using namespace vrk;
using chat::ChatMessage;

namespace {

// Builds messages with a fixed sender, time and id, passes them to the converter and compares the
// lines that come back. The first test sends one message at a time to pin down the text of each
// kind; the second sends several together to check order, omission and the fields copied into a
// line.
ChatMessage message(std::string kind, std::string body, std::string file_name = "", std::string transcript = "") {
    ChatMessage m;
    m.event_id = "$e";
    m.sender_name = "Анна";
    m.ts = 1797378005123;
    m.kind = std::move(kind);
    m.body = std::move(body);
    m.file_name = std::move(file_name);
    m.transcript = std::move(transcript);
    return m;
}

TEST(ChatMessagesAsText, EachKindHasItsRendering) {
    // For a file the name wins over the body, and the body serves as the name when there is none.
    // For an image the body counts as a caption only if it differs from the file name. Plain text
    // keeps its outer spaces, a transcript is trimmed, and text made only of whitespace, including
    // a no-break space, gives no line.
    const struct {
        ChatMessage message;
        const char* text;  // nullptr: no line
    } cases[] = {
        {message("text", "Привет"), "Привет"},
        {message("notice", "  с пробелами  "), "  с пробелами  "},
        {message("emote", "машет"), "машет"},
        {message("file", "подпись", "смета.xlsx"), "[файл «смета.xlsx»]"},
        {message("video", "ролик.mp4"), "[файл «ролик.mp4»]"},
        {message("audio", "", "запись.ogg"), "[файл «запись.ogg»]"},
        {message("image", "фото.jpg", "фото.jpg"), "[изображение]"},
        {message("image", "", "фото.jpg"), "[изображение]"},
        {message("image", "Вид из окна", "фото.jpg"), "[изображение: Вид из окна]"},
        {message("voice", "", "", "  перезвоню вечером\n"), "[голосовое] перезвоню вечером"},
        {message("videonote", "", "", "   "), "[голосовое сообщение]"},
        {message("undecryptable", ""), "[зашифрованное сообщение — не расшифровано на этом устройстве]"},
        {message("text", ""), nullptr},
        {message("text", " \n\u00a0"), nullptr},
        {message("file", "", ""), "[файл «»]"},
        {message("call", "Звонок завершён"), nullptr},
    };
    for (const auto& c : cases) {
        auto lines = chat::chat_messages_as_text({c.message});
        if (!c.text) {
            EXPECT_TRUE(lines.empty()) << c.message.kind << " " << c.message.body;
            continue;
        }
        // Stops the test before the index below could run past an empty list.
        ASSERT_EQ(lines.size(), 1u) << c.message.kind << " " << c.message.body;
        EXPECT_EQ(lines[0].text, c.text);
    }
}

TEST(ChatMessagesAsText, DeletedMessagesAreLeftOutAndTheRestKeepTheirOrder) {
    auto first = message("text", "первое");
    first.event_id = "$1";
    first.mine = true;
    auto deleted = message("text", "удалённое");
    // The body stays filled, so the flag alone must keep the message out.
    deleted.deleted = true;
    auto last = message("image", "", "схема.png");
    last.event_id = "$3";
    // An empty sender name does not drop the line; it is passed on as it is.
    last.sender_name = "";

    const auto lines = chat::chat_messages_as_text({first, deleted, last});

    EXPECT_EQ(lines, (std::vector<chat::ChatTextLine>{
                         {.sender_name = "Анна", .text = "первое", .ts = 1797378005123, .mine = true, .event_id = "$1"},
                         {.sender_name = "", .text = "[изображение]", .ts = 1797378005123, .mine = false, .event_id = "$3"},
                     }));
    // The JSON keys are in camel case and follow the order of the struct's fields.
    EXPECT_EQ(json::to_json_text(lines[0]),
              R"({"senderName":"Анна","text":"первое","ts":1797378005123,"mine":true,"eventId":"$1"})");
}

}  // namespace
