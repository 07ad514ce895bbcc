/*
 * Turns a client, method, href, depth and body into one authorised WebDAV exchange and sorts the
 * outcome into answer text, authorisation error or calendar error. The well-known probe takes
 * another way: it builds an HTTP client for that one call, reads a redirect instead of following
 * it, and reports a path or nothing, never an error. Callers depend on what the errors hold:
 * discovery stops on the authorisation kind, and event_reports decides from the text whether to
 * try again.
 */
#include "core/calendar/caldav/caldav_requests.hpp"

#include <chrono>

#include "core/net/status_reason.hpp"

namespace vrk::calendar::caldav {
namespace {

// The domain that selects the hint for passwords of the Mail.ru mail service.
constexpr std::string_view kMailruDomain = "mail.ru";

// The well-known probe is a hint only: a server slow to give it is passed over.
constexpr std::chrono::seconds kProbeLimit{15};

CoreError refused_password(std::string_view base_url) {
    if (base_url.find("yandex") != std::string_view::npos)
        return CoreError::auth(
            "календарь не принял пароль — нужен пароль приложения для календаря "
            "(Яндекс ID → Безопасность → Пароли приложений → Календарь CalDAV)");
    if (base_url.find(kMailruDomain) != std::string_view::npos)
        return CoreError::auth(
            "календарь не принял пароль — нужен пароль для внешнего приложения "
            "(Почта Mail → Настройки → Все настройки → Безопасность → Пароли для внешних "
            "приложений) с доступом к календарю");
    return CoreError::auth("календарь не принял адрес или пароль");
}

}  // namespace

boost::asio::awaitable<std::optional<std::string>> caldav_well_known(const DavClient& client) {
    net::HttpOptions options = client.http->options();
    // The options are a copy, so the shared client goes on following redirects. With none allowed
    // here, the 3xx answer itself comes back and its Location can be read.
    options.redirects = 0;
    net::HttpClient probe(std::move(options));
    net::HttpRequest request;
    request.method = "PROPFIND";
    request.url = dav_resolve_href(client.base_url, "/.well-known/caldav");
    request.headers = {{"Authorization", client.authorization}, {"Depth", "0"}};
    const HttpOutcome outcome = co_await http_exchange(probe, std::move(request), kProbeLimit);
    const auto* answer = std::get_if<HttpAnswer>(&outcome);
    if (!answer || answer->status < 300 || answer->status > 399) co_return std::nullopt;
    const auto location = answer->header("Location");
    if (!location || !is_visible_ascii(*location)) co_return std::nullopt;
    const std::size_t scheme_end = location->find("://");
    if (scheme_end == std::string_view::npos) co_return std::string(*location);
    // The search starts behind "://", whose own slashes would match first: with the scheme https
    // and a one-letter host, scheme_end is 5, the search begins at 8 and the path at 9. The host
    // is dropped, so callers ask the base URL for this path.
    const std::size_t path = location->find('/', scheme_end + 3);
    co_return path == std::string_view::npos ? std::string("/") : std::string(location->substr(path));
}

boost::asio::awaitable<Result<std::string>> caldav_request(const DavClient& client, std::string method,
                                                           std::string href, std::string depth,
                                                           std::string body) {
    if (!net::is_http_method(method)) co_return CoreError::calendar("invalid HTTP method");
    net::HttpRequest request;
    // Copied, not moved: the method and the href are needed again for the error text at the end.
    request.method = method;
    request.url = dav_resolve_href(client.base_url, href);
    request.headers = {{"Authorization", client.authorization},
                       {"Depth", depth},
                       {"Content-Type", "application/xml; charset=utf-8"}};
    request.body = std::move(body);
    const HttpOutcome outcome = co_await dav_send(client, std::move(request));
    if (const auto* failure = std::get_if<HttpFailure>(&outcome)) co_return http_error_chain_text(*failure);
    const auto& answer = std::get<HttpAnswer>(outcome);
    // The hint follows the base URL that the user entered, even when the href named another host.
    if (answer.status == 401 || answer.status == 403) co_return refused_password(client.base_url);
    if (answer.status >= 200 && answer.status <= 299) co_return answer.body;
    co_return CoreError::calendar("CalDAV " + method + " " + href + ": " + net::status_line(answer.status));
}

}  // namespace vrk::calendar::caldav
