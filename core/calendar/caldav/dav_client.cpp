/*
 * Builds the client of one account, decides which requests may carry its sign-in, and words the
 * failures of requests that got no answer. dav_http_client checks the address before it makes the
 * Basic value, so a refused address gives no client. Each request through dav_send then has its
 * origin compared with that of the base URL. Hrefs should go through dav_resolve_href first,
 * because that comparison needs a full URL.
 */
#include "core/calendar/caldav/dav_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "core/text/ascii_case.hpp"
#include "core/text/base64.hpp"

namespace vrk::calendar::caldav {
namespace {

constexpr std::chrono::seconds kConnectLimit{15};
constexpr long kRedirects = 10;

// The host of an "http://" URL, lower-cased, without user, port or brackets.
std::string http_host(std::string_view url) {
    std::string_view rest = url.substr(7);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
    // An IPv6 host holds colons itself, so its end is the bracket: "[::1]:8008" has "]" at 4, and
    // 3 characters from position 1 give "::1".
    if (rest.starts_with('[')) rest = rest.substr(1, rest.find(']') - 1);
    else rest = rest.substr(0, rest.find(':'));
    return text::ascii_lower(rest);
}

// localhost, ::1 or an IPv4 address of 127.0.0.0/8 written in full.
bool is_loopback_host(const std::string& host) {
    if (host == "localhost" || host == "::1") return true;
    // Three dots, digits only, no empty group: a domain name that merely begins with "127." does
    // not pass, nor does the short form "127.1".
    if (!host.starts_with("127.") || std::count(host.begin(), host.end(), '.') != 3) return false;
    return host.find_first_not_of("0123456789.") == std::string::npos && host.find("..") == std::string::npos &&
           host.back() != '.';
}

// "scheme://host:port" of a URL, lower-cased, the port filled in from the
// scheme; empty when the URL cannot be read.
std::string url_origin(std::string_view url) {
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) return {};
    std::string origin;
    for (const auto part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
        char* value = nullptr;
        // CURLU_DEFAULT_PORT fills in the scheme's port, so an https URL without a port and one
        // with ":443" give the same origin. Each value is allocated by libcurl and has to go back
        // through curl_free.
        if (curl_url_get(handle.get(), part, &value, CURLU_DEFAULT_PORT) != CURLUE_OK || value == nullptr) return {};
        origin += text::ascii_lower(value);
        origin += part == CURLUPART_SCHEME ? "://" : part == CURLUPART_HOST ? ":" : "";
        curl_free(value);
    }
    return origin;
}

}  // namespace

bool dav_sign_in_reaches(std::string_view base_url, std::string_view url) {
    const std::string base = url_origin(base_url);
    // Two unreadable URLs both give an empty origin; without the first test they would count as
    // equal.
    return !base.empty() && base == url_origin(url);
}

Result<DavClient> dav_http_client(std::string_view url, std::string_view user,
                                  std::string_view password, std::shared_ptr<time::WaitClock> clock) {
    // Basic sign-in sends the password with every request: in clear only to
    // a server on this computer.
    std::string_view scheme = url;
    while (!scheme.empty() && (scheme.front() == ' ' || scheme.front() == '\t')) scheme.remove_prefix(1);
    if (text::equal_ignoring_ascii_case(scheme.substr(0, 7), "http://") && !is_loopback_host(http_host(scheme)))
        return CoreError::calendar("адрес сервера календаря должен начинаться с https:// — по http пароль ушёл бы "
                                   "открытым");
    net::HttpOptions options;
    options.connect_limit = kConnectLimit;
    // The same clock also times the pauses between retries in caldav_fetch_window.
    options.clock = std::move(clock);
    options.redirects = kRedirects;
    // Calendar servers are reached as the rest of the desktop reaches them.
    options.proxy_from_environment = true;
    std::string credentials;
    credentials.reserve(user.size() + 1 + password.size());
    credentials.append(user).append(":").append(password);
    while (!url.empty() && url.back() == '/') url.remove_suffix(1);
    return DavClient{std::string(url), "Basic " + text::base64_encode(credentials),
                     std::make_shared<net::HttpClient>(std::move(options))};
}

boost::asio::awaitable<HttpOutcome> dav_send(const DavClient& client, net::HttpRequest request) {
    // A request to another origin is still sent, only without the sign-in. This runs when the
    // function is called, not when the result is awaited, as this is no coroutine.
    if (!dav_sign_in_reaches(client.base_url, request.url))
        std::erase_if(request.headers,
                      [](const auto& header) { return text::equal_ignoring_ascii_case(header.first, "Authorization"); });
    return http_exchange(*client.http, std::move(request), kDavRequestLimit);
}

std::string dav_resolve_href(std::string_view base_url, std::string_view href) {
    if (href.size() > 3 && href.starts_with("http")) return std::string(href);
    std::string url(base_url);
    if (!href.starts_with('/')) url += '/';
    url += href;
    return url;
}

CoreError http_error_chain_text(const HttpFailure& failure) {
    std::string text;
    // caldav_error_is_transient looks for parts of the first two texts; if they are reworded, its
    // markers must change too, or these failures are no longer retried.
    switch (failure.kind) {
        case HttpFailure::Kind::TimedOut:
            text = "сервер календаря не ответил вовремя";
            break;
        case HttpFailure::Kind::NoConnection:
            text = "нет соединения с сервером календаря";
            break;
        case HttpFailure::Kind::Other:
            text = failure.text;
            break;
    }
    for (const auto& cause : failure.causes) {
        // Compared with the text as it has grown so far, so causes "b", "b" after "a" give "a: b".
        // An empty cause is always found and adds nothing.
        if (text.find(cause) != std::string::npos) continue;
        text += ": ";
        text += cause;
    }
    return CoreError::calendar(std::move(text));
}

}  // namespace vrk::calendar::caldav
