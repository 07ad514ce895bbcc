/*
 * Builds the two-message request and cuts the JSON object out of the model's reply. The cut looks
 * at braces alone and leaves judging the text between them to the record reader.
 */
#include "app/documents/model_object.hpp"

namespace vrk::doc_assistant {

gateway::ChatRequest document_request(std::string system, std::string user, std::string task,
                                      std::uint32_t max_tokens) {
    gateway::ChatRequest request;
    request.messages = {{gateway::MsgRole::System, std::move(system)},
                        {gateway::MsgRole::User, std::move(user)}};
    request.task = std::move(task);
    request.max_tokens = max_tokens;
    request.temperature = 0.1f;
    request.fast = true;
    return request;
}

Result<std::string_view> answer_object_text(std::string_view answer) {
    const std::size_t first = answer.find('{');
    if (first == std::string_view::npos)
        return CoreError::model(std::string(kWrongFormat) + "в ответе нет JSON");
    // A broken-off `{"edits": [{"p": 1}` still has a brace to find, so it passes here and fails in
    // the reader.
    const std::size_t last = answer.rfind('}');
    if (last == std::string_view::npos || last < first)
        return CoreError::model(std::string(kWrongFormat) + "ответ оборван");
    return answer.substr(first, last - first + 1);
}

}  // namespace vrk::doc_assistant
