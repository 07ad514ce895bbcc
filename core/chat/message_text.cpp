/*
 * Reduces chat messages to plain text lines, replacing media with bracketed markers and dropping
 * what has nothing to read. Each message is filtered, rendered, checked for blank text and only
 * then moved into its line.
 */
#include "core/chat/message_text.hpp"

#include "core/json/writer.hpp"
#include "core/text/unicode.hpp"

namespace vrk::chat {
namespace {

std::string rendered(const ChatMessage& m) {
    const std::string& kind = m.kind;
    if (kind == "file" || kind == "video" || kind == "audio")
        return "[файл «" + (m.file_name.empty() ? m.body : m.file_name) + "»]";
    if (kind == "image") {
        // A picture sent without a caption carries its file name as the body.
        const bool caption = !m.body.empty() && m.body != m.file_name;
        return "[изображение" + (caption ? ": " + m.body : std::string()) + "]";
    }
    // Voice and video notes share one marker; a transcript of nothing but spaces counts as none.
    if (kind == "voice" || kind == "videonote") {
        const std::string_view transcript = text::trim(m.transcript);
        return transcript.empty() ? std::string("[голосовое сообщение]") : "[голосовое] " + std::string(transcript);
    }
    if (kind == "undecryptable") return "[зашифрованное сообщение — не расшифровано на этом устройстве]";
    return m.body;
}

}  // namespace

void write_json(json::Writer& w, const ChatTextLine& line) {
    w.begin_object()
        .field("senderName", line.sender_name)
        .field("text", line.text)
        .field("ts", line.ts)
        .field("mine", line.mine)
        .field("eventId", line.event_id)
        .end_object();
}

std::vector<ChatTextLine> chat_messages_as_text(std::vector<ChatMessage> messages) {
    std::vector<ChatTextLine> lines;
    lines.reserve(messages.size());
    for (auto& m : messages) {
        // Deleted messages have to go before rendering: a deleted picture would otherwise still
        // give a marker, which the blank check below lets through.
        if (m.deleted || m.kind == "call") continue;
        std::string text = rendered(m);
        // Trimming serves the test only; a kept line retains its outer spaces.
        if (text::trim(text).empty()) continue;
        // The list is the function's own copy, so names and ids can be moved out, but only after
        // rendering has read the message.
        lines.push_back(ChatTextLine{std::move(m.sender_name), std::move(text), m.ts, m.mine, std::move(m.event_id)});
    }
    return lines;
}

}  // namespace vrk::chat
