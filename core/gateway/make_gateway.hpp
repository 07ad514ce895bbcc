// Builds the client for one stored provider configuration: the OpenAI-compatible,
// Anthropic or GigaChat gateway with its proxy and options. No network traffic:
// a configuration that cannot make a client fails here, a provider that refuses
// it fails only at the first request.
#pragma once

#include <memory>

#include "core/gateway/llm_gateway.hpp"
#include "core/gateway/providers.hpp"
#include "core/time/wait_clock.hpp"

namespace vrk::gateway {

Result<LlmGatewayHandle> make_gateway(const GatewayConfig& config,
                                      std::shared_ptr<time::WaitClock> clock = time::steady_clock());

}  // namespace vrk::gateway
