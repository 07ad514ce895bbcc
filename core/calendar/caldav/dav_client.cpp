#include "core/calendar/caldav/dav_client.hpp"

#include <chrono>

#include "core/text/base64.hpp"

namespace vrk::calendar::caldav {

Result<DavClient> dav_http_client(std::string_view url, std::string_view user,
                                  std::string_view password) {
    std::string why;
    auto http = HttpClient::make(HttpSettings{.connect_timeout = std::chrono::seconds(15),
                                              .total_timeout = std::chrono::seconds(90)},
                                 why);
    if (!http) return CoreError::calendar(why);
    std::string credentials;
    credentials.reserve(user.size() + 1 + password.size());
    credentials.append(user).append(":").append(password);
    while (!url.empty() && url.back() == '/') url.remove_suffix(1);
    return DavClient{std::string(url), "Basic " + text::base64_encode(credentials),
                     std::move(http)};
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
        if (text.find(cause) != std::string::npos) continue;
        text += ": ";
        text += cause;
    }
    return CoreError::calendar(std::move(text));
}

}  // namespace vrk::calendar::caldav
