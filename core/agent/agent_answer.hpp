// AgentAnswer: what one run of the tool-using assistant gives the user (the
// answer, the action cards, the tools it ran, the letters it found, the model
// that answered), and its JSON form as the front end receives it. The run
// itself, and the splitting of a request among models, are elsewhere.
#pragma once

#include <string>
#include <vector>

#include "core/agent/agent_card.hpp"
#include "core/mail/letters/message_summary.hpp"

namespace vrk::json {
class Writer;
}

namespace vrk::agent {

// One tool the assistant ran, as the user sees it.
struct AgentStepRecord {
    std::string tool;  // as the model named it
    std::string why;   // the model's reason; may be empty
    std::string summary;
    bool operator==(const AgentStepRecord&) const = default;
};

struct AgentAnswer {
    std::string answer;
    std::vector<AgentCard> cards;
    std::vector<AgentStepRecord> steps;
    std::vector<mail::MessageSummary> messages;
    std::string model;  // the label of the model, or of several joined by " · "
    bool operator==(const AgentAnswer&) const = default;
};

// {"tool", "why", "summary"}
void write_json(json::Writer& w, const AgentStepRecord& step);
// {"answer", "cards", "steps", "messages", "model"}
void write_json(json::Writer& w, const AgentAnswer& answer);

}  // namespace vrk::agent
