// The document commands' exchange with a model: the request each sends (one
// instruction, one message, answered as one JSON object) and reading that
// object: the text from the first "{" to the last "}" after it, read strictly
// as a record; the words around it are passed over. What a caller does with an
// unreadable answer is its own choice.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/error/result.hpp"
#include "core/gateway/llm_gateway.hpp"
#include "core/json/record_reader.hpp"

namespace vrk::doc_assistant {

// The request of a document command: `system` and `user` as the two
// messages, the gateway task, the answer's length limit, a low temperature
// and no reasoning, as every document answer is a record, not prose.
gateway::ChatRequest document_request(std::string system, std::string user, std::string task,
                                      std::uint32_t max_tokens);

inline constexpr const char* kWrongFormat = "модель ответила не в том формате: ";

// The object's text, or a model error: the prefix above and "в ответе нет
// JSON" when there is no "{", "ответ оборван" when no "}" follows it.
Result<std::string_view> answer_object_text(std::string_view answer);

// The record, or a model error with the prefix above and what is wrong.
template <json::Record T>
Result<T> read_answer_object(std::string_view answer) {
    VRK_TRY_ASSIGN(auto text, answer_object_text(answer));
    auto read = json::read_record<T>(text);
    if (!read) return CoreError::model(kWrongFormat + read.error().detail());
    return read;
}

}  // namespace vrk::doc_assistant
