/*
 * Writes an assistant run's answer and its steps as JSON objects, setting every field without a
 * condition; the key names here are what the front end reads.
 */
#include "core/agent/agent_answer.hpp"

#include "core/json/writer.hpp"

namespace vrk::agent {

void write_json(json::Writer& w, const AgentStepRecord& step) {
    w.begin_object().field("tool", step.tool).field("why", step.why).field("summary", step.summary).end_object();
}

void write_json(json::Writer& w, const AgentAnswer& answer) {
    w.begin_object().field("answer", answer.answer).field("cards", answer.cards).field("steps", answer.steps);
    w.field("messages", answer.messages).field("model", answer.model).end_object();
}

}  // namespace vrk::agent
