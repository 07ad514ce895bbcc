// The gateway for every provider that speaks the OpenAI chat-completions
// protocol. Besides the plain exchange it adapts the body when the provider
// refuses a parameter (status 400), waits out rate limits (429), retries a
// connection that could not be established, and turns refusals into hints.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/gateway/llm_gateway.hpp"
#include "core/gateway/providers.hpp"
#include "core/json/strict_parse.hpp"
#include "core/net/http_client.hpp"

namespace vrk::gateway {

class OpenAiGateway final : public LlmGateway {
public:
    // The base address is normalised (openai::normalize_base_url). Fails only
    // when the proxy address cannot be read.
    static Result<std::shared_ptr<OpenAiGateway>> create(std::string base_url, std::string api_key, std::string model,
                                                         bool masked, const ProxySettings& proxy,
                                                         std::shared_ptr<time::WaitClock> clock = time::steady_clock());

    // Set once, before the gateway is shared.
    void set_reasoning(bool on) { reasoning_ = on; }
    void set_wait_limited(bool on) { wait_limited_ = on; }

    // "<model> · <base address>"
    std::string label() const override;
    boost::asio::awaitable<Result<AskResult>> complete(ChatRequest request) override;
    boost::asio::awaitable<Result<AskResult>> stream(ChatRequest request, const OnPiece& on_piece) override;
    boost::asio::awaitable<Result<std::vector<std::string>>> list_models() override;

    const std::string& base_url() const { return base_url_; }
    // Authorisation (a bearer token, or Yandex Cloud's API key form) and
    // Yandex Cloud's folder headers; a value that cannot be sent is left out.
    std::vector<std::pair<std::string, std::string>> headers() const;
    // Posts the body until the provider accepts it (a status 200–299), within
    // the adaptation, rate-limit and connection retry limits.
    boost::asio::awaitable<Result<net::HttpResponse>> send(json::Value body, std::uint32_t token_limit);

private:
    OpenAiGateway() = default;

    std::string base_url_;
    std::string api_key_;
    std::string model_;
    std::shared_ptr<net::HttpClient> client_;
    std::shared_ptr<time::WaitClock> clock_;
    bool masked_ = false;
    bool reasoning_ = false;
    bool wait_limited_ = true;
};

}  // namespace vrk::gateway
