/*
 * Maps the JSON of a chat answer onto nested records, where only the model name may be absent.
 */
#include "core/gateway/gigachat/answer.hpp"

#include "core/json/record_reader.hpp"

namespace vrk::gateway::gigachat {

void AnswerMessage::read(json::RecordReader& r) { r.required("content", content); }

void Choice::read(json::RecordReader& r) { r.required("message", message); }

void Answer::read(json::RecordReader& r) { r.optional("model", model).required("choices", choices); }

Result<Answer> Answer::from_json(std::string_view body) { return json::read_record<Answer>(body); }

}  // namespace vrk::gateway::gigachat
