// AgentCard: an action the assistant prepares for the user to check and
// confirm (a letter, a meeting, a task or a chat message), and its JSON form as
// the front end receives it. Reading a card out of a model's answer, and acting
// on a confirmed card, are not here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace vrk::json {
class Writer;
}

namespace vrk::agent {

struct EmailCard {
    std::string to;
    std::string subject;
    std::string body;
    std::optional<std::int64_t> reply_to;  // the letter answered
    bool operator==(const EmailCard&) const = default;
};

// Dates and times stay as the model wrote them; the front end reads them.
struct EventCard {
    std::string title;
    std::string start;  // meant as "YYYY-MM-DDTHH:MM"
    std::optional<std::string> end;
    std::string with;  // the participants
    bool operator==(const EventCard&) const = default;
};

struct TaskCard {
    std::string title;
    std::optional<std::string> due;  // meant as "YYYY-MM-DD"
    std::string kind = "todo";       // "todo" or "waiting"
    std::string who;
    bool operator==(const TaskCard&) const = default;
};

struct MessageCard {
    std::string source = "chat";  // "telegram" or "chat"
    std::string chat;
    std::string to;
    std::string title;
    std::string text;
    bool operator==(const MessageCard&) const = default;
};

using AgentCard = std::variant<EmailCard, EventCard, TaskCard, MessageCard>;

// {"type": "email"|"event"|"task"|"message", then the kind's fields in declared
// order}; an absent optional is null.
void write_json(json::Writer& w, const AgentCard& card);

}  // namespace vrk::agent
