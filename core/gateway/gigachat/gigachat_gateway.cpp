#include "core/gateway/gigachat/gigachat_gateway.hpp"

#include "core/gateway/gateway_http.hpp"
#include "core/text/unicode.hpp"

namespace vrk::gateway {
namespace {

// The public certificates of the national certification authority that
// GigaChat's hosts chain to (its root, then its issuing authority), trusted
// beside the usual roots. Empty until the published pair is added here; until
// then those hosts are reached through the certificates the user gives.
constexpr std::string_view kNationalRoots = "";

}  // namespace

Result<std::shared_ptr<GigaChatGateway>> GigaChatGateway::create(std::string auth_key, std::string scope,
                                                                 std::string model,
                                                                 const std::optional<std::string>& root_ca_pem,
                                                                 const ProxySettings& proxy,
                                                                 std::shared_ptr<time::WaitClock> clock) {
    VRK_TRY_ASSIGN(net::HttpOptions options, provider_http_options(proxy, clock));
    std::string pem(kNationalRoots);
    if (root_ca_pem) pem += "\n" + *root_ca_pem;
    VRK_TRY_ASSIGN(net::ExtraRoots roots, net::read_extra_roots(pem));
    options.extra_roots = std::make_shared<const net::ExtraRoots>(std::move(roots));

    std::string_view key = text::trim(auth_key);
    while (key.starts_with("Basic ")) key.remove_prefix(6);

    auto gateway = std::shared_ptr<GigaChatGateway>(new GigaChatGateway());
    gateway->key_ = std::string(text::trim(key));
    gateway->scope_ = std::move(scope);
    gateway->model_ = text::trim(model).empty() ? "GigaChat-2-Max" : std::move(model);
    gateway->clock_ = options.clock;
    gateway->client_ = std::make_shared<net::HttpClient>(std::move(options));
    return gateway;
}

std::string GigaChatGateway::label() const { return "GigaChat · " + model_; }

std::string gigachat_endpoint(std::string_view model) {
    const bool second = model.starts_with("GigaChat-3") || text::to_lower(model).find("ultra") != std::string::npos;
    return std::string(second ? gigachat::kSecondOrigin : gigachat::kDeviceOrigin) +
           (second ? "/v1/chat/completions" : "/api/v1/chat/completions");
}

}  // namespace vrk::gateway
