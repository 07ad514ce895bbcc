#include "core/gateway/gateway_http.hpp"

#include "core/net/proxy_address.hpp"
#include "core/text/unicode.hpp"

namespace vrk::gateway {

Result<net::HttpOptions> gateway_http_client(const ProxySettings& proxy, std::shared_ptr<time::WaitClock> clock) {
    net::HttpOptions options;
    options.connect_limit = std::chrono::seconds(15);
    if (clock) options.clock = std::move(clock);
    const std::string address(proxy.proxy ? text::trim(*proxy.proxy) : std::string_view{});
    if (address.empty()) return options;
    if (auto fault = net::proxy_address_fault(address)) return CoreError::model("прокси «" + address + "»: " + *fault);
    options.proxy = address;
    if (proxy.no_proxy) options.no_proxy = std::string(text::trim(*proxy.no_proxy));
    return options;
}

}  // namespace vrk::gateway
