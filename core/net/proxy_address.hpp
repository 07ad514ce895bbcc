// Reading a proxy address the way the HTTP client will use it: a text without
// a scheme is an HTTP proxy; HTTP, HTTPS and SOCKS (4, 4a, 5, 5h) proxies are
// known. Used before a client is built, so that a bad address is told at once.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vrk::net {

// Why the address cannot be used as a proxy; none when it can.
std::optional<std::string> proxy_address_fault(std::string_view address);

// The address without its user name and password ("scheme://user:pw@host" →
// "scheme://host"); an address without them is given back unchanged.
std::string proxy_without_credentials(std::string_view address);

}  // namespace vrk::net
