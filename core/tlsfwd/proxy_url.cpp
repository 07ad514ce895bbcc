/*
 * Cuts the address into parts from the outside in: scheme, user information, port, and what is
 * left is the host. The text is taken as written, with no percent decoding.
 */
#include "core/tlsfwd/proxy_url.hpp"

#include <charconv>

namespace vrk::tlsfwd {

std::optional<TlsProxyUrl> parse_tls_proxy_url(std::string_view text) {
    constexpr std::string_view kScheme = "socks5+tls://";
    if (!text.starts_with(kScheme)) return std::nullopt;
    std::string_view rest = text.substr(kScheme.size());

    TlsProxyUrl url;
    // A password may itself hold "@": the last one ends the user information.
    if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) {
        url.userinfo = std::string(rest.substr(0, at));
        rest = rest.substr(at + 1);
    }
    // The last colon is the one before the port, since an IPv6 host in brackets holds colons of
    // its own.
    const std::size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view host = rest.substr(0, colon);
    while (host.starts_with('[')) host.remove_prefix(1);
    while (host.ends_with(']')) host.remove_suffix(1);
    url.host = std::string(host);

    std::string_view port = rest.substr(colon + 1);
    if (port.starts_with('+')) port.remove_prefix(1);
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), url.port);
    // The 16-bit target makes from_chars refuse 65536, and the end check refuses a tail such as
    // "1080/".
    if (port.empty() || error != std::errc{} || end != port.data() + port.size()) return std::nullopt;
    return url;
}

}  // namespace vrk::tlsfwd
