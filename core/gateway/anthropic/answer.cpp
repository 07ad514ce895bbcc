/*
 * Decodes an answer body into its model and content blocks.
 */
#include "core/gateway/anthropic/answer.hpp"

#include "core/json/record_reader.hpp"

namespace vrk::gateway::anthropic {

// "text" is optional because blocks of other types need not carry it.
void Block::read(json::RecordReader& r) { r.required("type", type).optional("text", text); }

// Without "model" the gateway reports its configured one.
void Answer::read(json::RecordReader& r) { r.optional("model", model).required("content", content); }

Result<Answer> Answer::from_json(std::string_view body) { return json::read_record<Answer>(body); }

}  // namespace vrk::gateway::anthropic
