#include "core/calendar/caldav/caldav_requests.hpp"

#include <chrono>

#include "core/net/status_reason.hpp"

namespace vrk::calendar::caldav {
namespace {

// The domain that selects the hint for passwords of the Mail.ru mail service.
constexpr std::string_view kMailruDomain = "mail.ru";

bool is_visible_ascii(std::string_view value) {
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
    }
    return true;
}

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

std::optional<std::string> caldav_well_known(const DavClient& client) {
    std::string why;
    const auto probe = HttpClient::make(
        HttpSettings{.total_timeout = std::chrono::seconds(15), .follow_redirects = false}, why);
    if (!probe) return std::nullopt;
    const HttpOutcome outcome = probe->exchange(HttpRequest{
        .method = "PROPFIND",
        .url = dav_resolve_href(client.base_url, "/.well-known/caldav"),
        .headers = {{"Authorization", client.authorization}, {"Depth", "0"}},
        .body = std::nullopt,
    });
    const auto* answer = std::get_if<HttpAnswer>(&outcome);
    if (!answer || answer->status < 300 || answer->status > 399) return std::nullopt;
    const auto location = answer->header("Location");
    if (!location || !is_visible_ascii(*location)) return std::nullopt;
    const std::size_t scheme_end = location->find("://");
    if (scheme_end == std::string_view::npos) return std::string(*location);
    const std::size_t path = location->find('/', scheme_end + 3);
    return path == std::string_view::npos ? std::string("/") : std::string(location->substr(path));
}

Result<std::string> caldav_request(const DavClient& client, std::string_view method,
                                   std::string_view href, std::string_view depth,
                                   std::string_view body) {
    if (!is_http_method(method)) return CoreError::calendar("invalid HTTP method");
    const HttpOutcome outcome = client.http->exchange(HttpRequest{
        .method = std::string(method),
        .url = dav_resolve_href(client.base_url, href),
        .headers = {{"Authorization", client.authorization},
                    {"Depth", std::string(depth)},
                    {"Content-Type", "application/xml; charset=utf-8"}},
        .body = std::string(body),
    });
    if (const auto* failure = std::get_if<HttpFailure>(&outcome))
        return http_error_chain_text(*failure);
    const auto& answer = std::get<HttpAnswer>(outcome);
    if (answer.status == 401 || answer.status == 403) return refused_password(client.base_url);
    if (answer.status >= 200 && answer.status <= 299) return answer.body;
    return CoreError::calendar("CalDAV " + std::string(method) + " " + std::string(href) + ": " +
                               net::status_line(answer.status));
}

}  // namespace vrk::calendar::caldav
