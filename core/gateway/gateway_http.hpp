// The HTTP client settings every provider gateway starts from: its proxy and
// bypass list, the 15-second connection limit, no limit on a whole request
// (a model may take as long as it needs). Each gateway adds its own settings
// before it completes the client.
#pragma once

#include <memory>

#include "core/error/result.hpp"
#include "core/gateway/providers.hpp"
#include "core/net/http_client.hpp"

namespace vrk::gateway {

// A blank proxy means none (and the bypass list is ignored then); an address
// that cannot be read fails with the model kind, "прокси «<address>»: <why>".
Result<net::HttpOptions> gateway_http_client(const ProxySettings& proxy, std::shared_ptr<time::WaitClock> clock);

// How long a provider may stay silent before the request counts as failed:
// from the request to the answer's head and between pieces of its body.
inline constexpr std::chrono::seconds kProviderIdleLimit{180};

}  // namespace vrk::gateway
