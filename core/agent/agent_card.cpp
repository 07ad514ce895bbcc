/*
 * Writes a card as one flat JSON object. write_json opens the object, std::visit picks the
 * write_fields overload for the alternative the variant holds, and that overload puts the type
 * word first and its fields after it. A new alternative in AgentCard needs an overload here, or
 * the visit does not compile.
 */
#include "core/agent/agent_card.hpp"

#include "core/json/writer.hpp"

namespace vrk::agent {
namespace {

void write_fields(json::Writer& w, const EmailCard& c) {
    w.field("type", "email").field("to", c.to).field("subject", c.subject).field("body", c.body);
    w.field("reply_to", c.reply_to);
}
void write_fields(json::Writer& w, const EventCard& c) {
    w.field("type", "event").field("title", c.title).field("start", c.start).field("end", c.end);
    w.field("with", c.with);
}
void write_fields(json::Writer& w, const TaskCard& c) {
    w.field("type", "task").field("title", c.title).field("due", c.due).field("kind", c.kind).field("who", c.who);
}
void write_fields(json::Writer& w, const MessageCard& c) {
    w.field("type", "message").field("source", c.source).field("chat", c.chat).field("to", c.to);
    w.field("title", c.title).field("text", c.text);
}

}  // namespace

void write_json(json::Writer& w, const AgentCard& card) {
    w.begin_object();
    std::visit([&](const auto& c) { write_fields(w, c); }, card);
    w.end_object();
}

}  // namespace vrk::agent
