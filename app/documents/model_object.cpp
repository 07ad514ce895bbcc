#include "app/documents/model_object.hpp"

namespace vrk::doc_assistant {

Result<std::string_view> answer_object_text(std::string_view answer) {
    const std::size_t first = answer.find('{');
    if (first == std::string_view::npos)
        return CoreError::model(std::string(kWrongFormat) + "в ответе нет JSON");
    const std::size_t last = answer.rfind('}');
    if (last == std::string_view::npos || last < first)
        return CoreError::model(std::string(kWrongFormat) + "ответ оборван");
    return answer.substr(first, last - first + 1);
}

}  // namespace vrk::doc_assistant
