#include "core/gateway/openai/answer.hpp"

#include "core/json/record_reader.hpp"

namespace vrk::gateway::openai {

void AnswerMessage::read(json::RecordReader& r) { r.optional("content", content); }

void Choice::read(json::RecordReader& r) {
    // Some servers leave `finish_reason` off entirely, also in the array form.
    r.required("message", message).defaulted("finish_reason", finish_reason);
}

void Answer::read(json::RecordReader& r) { r.optional("model", model).required("choices", choices); }

Result<Answer> Answer::from_json(std::string_view body) { return json::read_record<Answer>(body); }

}  // namespace vrk::gateway::openai
