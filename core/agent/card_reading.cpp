/*
 * Turns loosely written JSON into a typed card or into nothing. parse_agent_card picks a reader by
 * the type word; the reader gathers trimmed strings through text_field and first_text, then
 * refuses the card if a field it cannot do without is empty. Missing, blank and wrongly typed
 * strings look the same to the readers, so a test for emptiness is enough.
 */
#include "core/agent/card_reading.hpp"

#include <initializer_list>

#include "core/agent/letter_id.hpp"
#include "core/text/unicode.hpp"

namespace vrk::agent {
namespace {

std::string text_field(const json::Value& v, std::string_view key) {
    if (!v.is_object()) return {};
    const auto it = v.find(key);
    if (it == v.end() || !it->is_string()) return {};
    return std::string(text::trim(it->get_ref<const std::string&>()));
}

// The order of the keys is their priority. A blank value does not stop the search: with "to" blank
// and "recipient" filled, the recipient is taken.
std::string first_text(const json::Value& v, std::initializer_list<std::string_view> keys) {
    for (const auto key : keys)
        if (auto text = text_field(v, key); !text.empty()) return text;
    return {};
}

bool one_of(const std::string& word, std::initializer_list<std::string_view> words) {
    for (const auto w : words)
        if (word == w) return true;
    return false;
}

std::optional<AgentCard> email_card(const json::Value& v) {
    EmailCard card{.to = first_text(v, {"to", "recipient", "кому"}),
                   .subject = first_text(v, {"subject", "тема"}),
                   .body = first_text(v, {"body", "text", "content", "текст"}),
                   .reply_to = std::nullopt};
    // An id that cannot be read leaves the card without one but does not reject it.
    if (const auto it = v.find("reply_to"); it != v.end()) card.reply_to = letter_id_value(*it);
    // Only the body is required. The prompt lets the model give a name without an address, and the
    // user still checks the card.
    if (card.body.empty()) return std::nullopt;
    return card;
}

std::optional<AgentCard> event_card(const json::Value& v) {
    EventCard card{.title = text_field(v, "title"),
                   .start = text_field(v, "start"),
                   .end = card_optional_text(v, "end"),
                   .with = text_field(v, "with")};
    // The start is tested for presence only; its format is not checked here.
    if (card.title.empty() || card.start.empty()) return std::nullopt;
    return card;
}

std::optional<AgentCard> task_card(const json::Value& v) {
    TaskCard card{.title = text_field(v, "title"),
                  .due = card_optional_text(v, "due"),
                  .kind = text_field(v, "kind") == "waiting" ? "waiting" : "todo",
                  .who = text_field(v, "who")};
    if (card.title.empty()) return std::nullopt;
    return card;
}

std::optional<AgentCard> message_card(const json::Value& v, const std::string& type) {
    const auto source = text::to_lower(text_field(v, "source"));
    // Either the type word or the source can settle it: type "telegram" is enough alone, and a
    // source such as "Telegram" or "TG" matches after lower-casing. Everything else is the "chat"
    // source.
    const bool telegram = type == "telegram" || source.find("tele") != std::string::npos || source == "tg";
    MessageCard card{.source = telegram ? "telegram" : "chat",
                     .chat = first_text(v, {"chat", "chat_id", "room"}),
                     .to = first_text(v, {"to", "person", "кому"}),
                     .title = first_text(v, {"title", "chat_title", "name"}),
                     .text = first_text(v, {"text", "body", "message", "текст"})};
    // A message needs a text and somewhere to go, either a chat or a person.
    if (card.text.empty() || (card.chat.empty() && card.to.empty())) return std::nullopt;
    return card;
}

}  // namespace

std::optional<std::string> card_optional_text(const json::Value& value, std::string_view key) {
    auto text = text_field(value, key);
    if (text.empty() || text == "null") return std::nullopt;
    return text;
}

std::optional<AgentCard> parse_agent_card(const json::Value& value) {
    if (!value.is_object()) return std::nullopt;
    // Trimmed and lower-cased, so " Email " is found among the words below.
    const auto type = text::to_lower(text_field(value, "type"));
    if (one_of(type, {"mail", "email", "draft", "letter", "письмо"})) return email_card(value);
    if (one_of(type, {"event", "meeting", "встреча"})) return event_card(value);
    if (one_of(type, {"task", "todo", "задача"})) return task_card(value);
    if (one_of(type, {"chat", "message", "telegram", "сообщение"})) return message_card(value, type);
    return std::nullopt;
}

}  // namespace vrk::agent
