/*
 * Prepares HTTP client options from the proxy settings and builds the errors that gateways report
 * for bad answers. The provider variant takes the general options and adds an idle limit to them.
 */
#include "core/gateway/gateway_http.hpp"

#include "core/gateway/error_hints.hpp"
#include "core/net/proxy_address.hpp"
#include "core/net/status_reason.hpp"
#include "core/text/unicode.hpp"

namespace vrk::gateway {

Result<net::HttpOptions> gateway_http_client(const ProxySettings& proxy, std::shared_ptr<time::WaitClock> clock) {
    net::HttpOptions options;
    options.connect_limit = std::chrono::seconds(15);
    // A null clock leaves the default of HttpOptions in place.
    if (clock) options.clock = std::move(clock);
    const std::string address(proxy.proxy ? text::trim(*proxy.proxy) : std::string_view{});
    if (address.empty()) return options;
    // The address is checked here so that a bad one fails while the options are made, not at the
    // first request.
    if (auto fault = net::proxy_address_fault(address)) return CoreError::model("прокси «" + address + "»: " + *fault);
    options.proxy = address;
    if (proxy.no_proxy) options.no_proxy = std::string(text::trim(*proxy.no_proxy));
    return options;
}

Result<net::HttpOptions> provider_http_options(const ProxySettings& proxy, std::shared_ptr<time::WaitClock> clock) {
    auto options = gateway_http_client(proxy, std::move(clock));
    if (options) options->idle_limit = kProviderIdleLimit;
    return options;
}


boost::asio::awaitable<CoreError> refusal_error(std::string prefix, net::HttpResponse& response) {
    auto read = co_await response.read_all();
    // A failed read is swallowed on purpose: the status is still worth reporting, and a read error
    // would hide it.
    const std::string text = read ? std::move(read).value() : std::string();
    const int status = response.status();
    co_return CoreError::model(prefix + net::status_line(status) + ": " +
                               describe_gateway_error(static_cast<std::uint16_t>(status), text));
}

CoreError body_decoding_error(std::string detail) {
    return CoreError::network(NetworkFailure{{"error decoding response body", std::move(detail)}});
}

}  // namespace vrk::gateway
