/*
 * Answers locally by searching the conversation backwards for the latest user message and quoting
 * its start.
 */
#include "core/gateway/demo_gateway.hpp"

#include "core/text/unicode.hpp"

namespace vrk::gateway {

boost::asio::awaitable<Result<AskResult>> DemoGateway::complete(ChatRequest request) {
    std::string_view question;
    for (auto it = request.messages.rbegin(); it != request.messages.rend(); ++it) {
        if (it->role == MsgRole::User) {
            question = text::prefix_chars(it->content, 200);
            break;
        }
    }
    AskResult answer;
    // Copies the quoted text while request.messages still owns it; the view must not be used after
    // the move below.
    answer.text = "(демо-ответ) Получил вопрос: " + std::string(question);
    answer.model = "echo";
    answer.sent = std::move(request.messages);
    co_return answer;
}

}  // namespace vrk::gateway
