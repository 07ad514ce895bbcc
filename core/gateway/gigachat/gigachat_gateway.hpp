// The gateway for GigaChat: a short-lived access token fetched with the
// user's Authorization key, the national certification authority trusted
// beside the usual roots, two API hosts chosen by the model, pauses when the
// account's one-request limit answers 429, and model lists merged from both
// hosts. Each concern has its own file beside this one.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/gateway/gigachat/token_slot.hpp"
#include "core/gateway/llm_gateway.hpp"
#include "core/gateway/providers.hpp"
#include "core/json/strict_parse.hpp"
#include "core/net/http_client.hpp"

namespace vrk::gateway {

class GigaChatGateway final : public LlmGateway {
public:
    // `root_ca_pem` adds certificates to the built-in pair; a damaged block in
    // it fails with the network kind.
    static Result<std::shared_ptr<GigaChatGateway>> create(std::string auth_key, std::string scope, std::string model,
                                                           const std::optional<std::string>& root_ca_pem,
                                                           const ProxySettings& proxy,
                                                           std::shared_ptr<time::WaitClock> clock = time::steady_clock());

    // "GigaChat · <model>"
    std::string label() const override;
    boost::asio::awaitable<Result<AskResult>> complete(ChatRequest request) override;
    boost::asio::awaitable<Result<AskResult>> stream(ChatRequest request, const OnPiece& on_piece) override;
    // The device host's list, the second host's additions, and the newest
    // generation's name when neither lists one.
    boost::asio::awaitable<Result<std::vector<std::string>>> list_models() override;

    // A token with more than a minute left, from the slot or a new exchange.
    boost::asio::awaitable<Result<std::string>> access_token();
    // Posts the body with a fresh token, riding out up to three 429 answers.
    boost::asio::awaitable<Result<net::HttpResponse>> send(const json::Value& body);

    const std::string& key() const { return key_; }
    const std::string& model() const { return model_; }

private:
    GigaChatGateway() = default;

    std::string key_;
    std::string scope_;
    std::string model_;
    std::shared_ptr<net::HttpClient> client_;
    std::shared_ptr<time::WaitClock> clock_;
    gigachat::TokenSlot token_slot_;
};

// The chat endpoint's address for a model: the second host for the third
// generation and the "ultra" models, the device host for the others.
std::string gigachat_endpoint(std::string_view model);

namespace gigachat {
inline constexpr std::string_view kOAuthUrl = "https://ngw.devices.sberbank.ru:9443/api/v2/oauth";
inline constexpr std::string_view kDeviceOrigin = "https://gigachat.devices.sberbank.ru";
inline constexpr std::string_view kSecondOrigin = "https://api.giga.chat";

// The body of a chat request: keys in alphabetical order.
json::Value chat_body(const std::string& model, const ChatRequest& request, bool stream);
}  // namespace gigachat

}  // namespace vrk::gateway
