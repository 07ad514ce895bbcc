// The gateway the application starts with before the user picks a provider:
// it answers at once, without a network, by echoing the last question.
#pragma once

#include "core/gateway/llm_gateway.hpp"

namespace vrk::gateway {

class DemoGateway final : public LlmGateway {
public:
    std::string label() const override { return "echo"; }
    // "(демо-ответ) Получил вопрос: " and the first 200 characters of the last
    // user message (none: nothing after the colon). Never fails.
    boost::asio::awaitable<Result<AskResult>> complete(ChatRequest request) override;
};

}  // namespace vrk::gateway
