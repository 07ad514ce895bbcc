/*
 * Supplies the defaults for a gateway that neither streams nor lists models: the whole answer as
 * one piece, and an empty list.
 */
#include "core/gateway/llm_gateway.hpp"

namespace vrk::gateway {

boost::asio::awaitable<Result<AskResult>> LlmGateway::stream(ChatRequest request, const OnPiece& on_piece) {
    auto answer = co_await complete(std::move(request));
    if (answer) on_piece(StreamPiece{StreamPiece::Kind::Text, answer->text});
    co_return answer;
}

boost::asio::awaitable<Result<std::vector<std::string>>> LlmGateway::list_models() {
    co_return std::vector<std::string>{};
}

}  // namespace vrk::gateway
