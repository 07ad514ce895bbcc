// Reading a proxy address of the form "socks5+tls://[user:pass@]host:port":
// a SOCKS5 proxy that accepts connections only inside TLS. The Telegram
// connection set-up reads it to start a local TLS forwarder; other addresses
// go to the SOCKS5 client unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vrk::tlsfwd {

struct TlsProxyUrl {
    std::string userinfo;  // everything before the last "@", possibly empty; never read by the forwarder
    std::string host;      // without square brackets
    std::uint16_t port = 0;

    bool operator==(const TlsProxyUrl&) const = default;
};

// Nothing unless the text begins with exactly "socks5+tls://" and ends in
// ":<port>" (decimal, an optional "+", 0 to 65535).
std::optional<TlsProxyUrl> parse_tls_proxy_url(std::string_view text);

}  // namespace vrk::tlsfwd
