#include "chat/auth/service_endpoint.hpp"

#include "core/text/unicode.hpp"

namespace vrk::chat {

namespace {

// As an HTTP library's defaults would have it: a proxy the environment names
// is used, since an organisation's network may reach its server only so.
net::HttpOptions default_options() {
    net::HttpOptions options;
    options.proxy_from_environment = true;
    return options;
}

}  // namespace

ServiceEndpoint::ServiceEndpoint(std::string_view address) : ServiceEndpoint(address, default_options()) {}

std::string service_base_of(std::string_view address) {
    std::string_view base = text::trim(address);
    while (base.ends_with('/')) base.remove_suffix(1);
    return std::string(base);
}

std::string normalize_service_url(std::string_view address) { return text::to_lower(service_base_of(address)); }

ServiceEndpoint::ServiceEndpoint(std::string_view address, net::HttpOptions options) {
    base_ = service_base_of(address);
    options.redirects = kServiceRedirects;
    // The request's own limit bounds connecting too; a shorter connection
    // limit would cut a slow handshake before the minute of a mailbox proof.
    options.connect_limit = kBoxProofLimit;
    client_ = std::make_shared<net::HttpClient>(std::move(options));
}

std::string ServiceEndpoint::url(std::string_view path) const { return base_ + "/v1/" + std::string(path); }

}  // namespace vrk::chat
