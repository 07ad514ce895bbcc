// The gateway for Anthropic's messages API: the key in a header of its own,
// system instructions apart from the turns, extended thinking chosen by the
// model's name and stepped down when the API refuses it, and the API's typed
// stream events.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/gateway/llm_gateway.hpp"
#include "core/gateway/providers.hpp"
#include "core/net/http_client.hpp"

namespace vrk::gateway {

class AnthropicGateway final : public LlmGateway {
public:
    static Result<std::shared_ptr<AnthropicGateway>> create(std::string api_key, std::string model, bool thinking,
                                                            const ProxySettings& proxy,
                                                            std::shared_ptr<time::WaitClock> clock = time::steady_clock());

    // "Anthropic · <model>"
    std::string label() const override;
    boost::asio::awaitable<Result<AskResult>> complete(ChatRequest request) override;
    boost::asio::awaitable<Result<AskResult>> stream(ChatRequest request, const OnPiece& on_piece) override;
    boost::asio::awaitable<Result<std::vector<std::string>>> list_models() override;

    // Posts the request, adapting thinking and temperature to a refusal, at
    // most three times; gives the accepted response with its body unread.
    boost::asio::awaitable<Result<net::HttpResponse>> send(const ChatRequest& request, bool stream);

private:
    AnthropicGateway() = default;
    std::vector<std::pair<std::string, std::string>> headers() const;

    std::string api_key_;
    std::string model_;
    std::string endpoint_;
    std::shared_ptr<net::HttpClient> client_;
    std::shared_ptr<time::WaitClock> clock_;
    bool thinking_ = false;
};

}  // namespace vrk::gateway
