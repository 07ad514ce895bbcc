/*
 * Picks the gateway by the alternative that the configuration's variant holds and passes that
 * alternative's fields to the matching `create`. The concrete pointer then goes through
 * `as_handle`, so callers see only the common interface and a creation error reaches them as it
 * was.
 */
#include "core/gateway/make_gateway.hpp"

#include "core/gateway/anthropic/anthropic_gateway.hpp"
#include "core/gateway/gigachat/gigachat_gateway.hpp"
#include "core/gateway/openai/openai_gateway.hpp"

namespace vrk::gateway {
namespace {

template <class T>
Result<LlmGatewayHandle> as_handle(Result<std::shared_ptr<T>> made) {
    if (!made) return made.error();
    return LlmGatewayHandle(std::move(*made));
}

}  // namespace

Result<LlmGatewayHandle> make_gateway(const GatewayConfig& config, std::shared_ptr<time::WaitClock> clock) {
    if (const auto* openai = std::get_if<OpenAiCompatible>(&config.api)) {
        auto made = OpenAiGateway::create(openai->base_url, openai->api_key, openai->model, openai->masked,
                                          config.proxy, std::move(clock));
        // Set here while the concrete type is still known; the handle returned below has no such
        // setters.
        if (made) {
            (*made)->set_reasoning(openai->reasoning);
            (*made)->set_wait_limited(!openai->no_limit_wait);
        }
        return as_handle(std::move(made));
    }
    if (const auto* giga = std::get_if<GigaChat>(&config.api))
        return as_handle(GigaChatGateway::create(giga->auth_key, giga->scope, giga->model, giga->root_ca_pem,
                                                 config.proxy, std::move(clock)));
    // `std::get` throws on any other alternative, so a new provider needs its own branch above.
    const auto& claude = std::get<Anthropic>(config.api);
    return as_handle(
        AnthropicGateway::create(claude.api_key, claude.model, claude.thinking, config.proxy, std::move(clock)));
}

}  // namespace vrk::gateway
