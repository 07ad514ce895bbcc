/*
 * Checks a proxy address with libcurl's own URL parser and then against a fixed list of schemes,
 * and separately cuts the credentials out of an address by plain text search. The two functions
 * share no state, and neither opens a connection.
 */
#include "core/net/proxy_address.hpp"

#include <curl/curl.h>

#include <array>
#include <memory>

#include "core/text/ascii_case.hpp"

namespace vrk::net {

std::optional<std::string> proxy_address_fault(std::string_view address) {
    std::string url(address);
    if (url.find("://") == std::string::npos) url = "http://" + url;
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    if (!parsed) return "libcurl не разобрал адрес";
    // The flag makes the parser accept schemes libcurl does not support, so the list below decides
    // which ones pass.
    if (const CURLUcode code = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
        code != CURLUE_OK)
        return std::string(curl_url_strerror(code));
    char* scheme = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return "нет схемы";
    const std::string lowered = text::ascii_lower(scheme);
    curl_free(scheme);
    static constexpr std::array<std::string_view, 6> known{"http", "https", "socks4", "socks4a", "socks5", "socks5h"};
    for (std::string_view k : known)
        if (lowered == k) return std::nullopt;
    return "неизвестная схема прокси " + lowered;
}

std::string proxy_without_credentials(std::string_view address) {
    const auto scheme_end = address.find("://");
    if (scheme_end == std::string_view::npos) return std::string(address);
    const auto after_scheme = scheme_end + 3;
    const auto at = address.rfind('@');
    if (at == std::string_view::npos || at < after_scheme) return std::string(address);
    return std::string(address.substr(0, after_scheme)) + std::string(address.substr(at + 1));
}

}  // namespace vrk::net
