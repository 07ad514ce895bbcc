// The HTTP client settings every provider gateway starts from: its proxy and
// bypass list, the 15-second connection limit, no limit on a whole request
// (a model may take as long as it needs). Each gateway adds its own settings
// before it completes the client.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <string>

#include "core/error/result.hpp"
#include "core/gateway/providers.hpp"
#include "core/net/http_client.hpp"

namespace vrk::gateway {

// A blank proxy means none (and the bypass list is ignored then); an address
// that cannot be read fails with the model kind, "прокси «<address>»: <why>".
Result<net::HttpOptions> gateway_http_client(const ProxySettings& proxy, std::shared_ptr<time::WaitClock> clock);


// The model failure of a refused request: `prefix`, the status line, ": " and
// the hint for the body (read here; an unreadable body counts as empty).
boost::asio::awaitable<CoreError> refusal_error(std::string prefix, net::HttpResponse& response);

// The network failure of an answer body that is not what the gateway expects.
CoreError body_decoding_error(std::string detail);

// How long a provider may stay silent before the request counts as failed:
// from the request to the answer's head and between pieces of its body.
inline constexpr std::chrono::seconds kProviderIdleLimit{180};

// The settings above with that idle limit: every provider gateway uses it, so
// that a stalled provider cannot hold the writer and the assistant for ever.
Result<net::HttpOptions> provider_http_options(const ProxySettings& proxy, std::shared_ptr<time::WaitClock> clock);

}  // namespace vrk::gateway
