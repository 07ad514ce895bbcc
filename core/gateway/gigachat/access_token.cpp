// GigaChatGateway::access_token: the token exchange with the OAuth endpoint,
// one at a time per gateway, and the token kept until a minute before expiry.
#include <boost/asio/use_awaitable.hpp>

#include "core/net/status_reason.hpp"
#include "core/gateway/gigachat/gigachat_gateway.hpp"
#include "core/gateway/gateway_http.hpp"
#include "core/text/percent_encoding.hpp"
#include "core/text/random_token.hpp"
#include "core/text/unicode.hpp"

namespace vrk::gateway {
namespace {

// A token this close to its expiry is fetched anew rather than used.
constexpr std::int64_t kExpiryMarginMs = 60'000;

std::string oauth_hint(int status) {
    switch (status) {
        case 400: return "неверный scope — для физлица GIGACHAT_API_PERS, для компании GIGACHAT_API_B2B или GIGACHAT_API_CORP";
        case 401:
            return "ключ авторизации не подошёл — скопируйте «Authorization key» из личного кабинета GigaChat API "
                   "целиком";
        default: return "";
    }
}

}  // namespace

// Returns the cached token or exchanges the key for a new one. The slot stays locked across the
// network wait, so callers arriving meanwhile queue up and then find the token just stored instead
// of starting exchanges of their own.
boost::asio::awaitable<Result<std::string>> GigaChatGateway::access_token() {
    auto hold = co_await token_slot_.lock();
    auto& token = hold.token();
    // With expires_at 1,000,000 and the clock at 940,000 the difference is exactly 60,000, which
    // is not enough, and a new token is fetched.
    if (token && token->expires_at - clock_->unix_ms() > kExpiryMarginMs) co_return token->access_token;

    net::HttpRequest request{"POST",
                             std::string(gigachat::kOAuthUrl),
                             {{"Authorization", "Basic " + key_},
                              {"RqUID", text::random_uuid(true)},
                              {"Content-Type", "application/x-www-form-urlencoded"},
                              {"Accept", "application/json"}},
                             "scope=" + text::percent_encode(scope_)};
    auto response = co_await client_->send(std::move(request));
    if (!response) co_return std::move(response).error();
    const int status = response->status();
    auto read = co_await response->read_all();
    // The status is judged before the read result, so a refusal whose body broke off is still
    // reported as an auth failure with its status.
    if (status < 200 || status > 299) {
        const std::string body = read ? text::repair_utf8(*read) : std::string();
        co_return CoreError::auth("GigaChat OAuth " + net::status_line(status) + ": " + oauth_hint(status) + " " +
                                  std::string(text::prefix_chars(body, 200)));
    }
    // Only for a successful status does a failed read become the error, because the token was in
    // that body.
    if (!read) co_return std::move(read).error();
    const json::Value value = json::Value::parse(*read, nullptr, false);
    // Each lookup by key runs only after contains has confirmed the key, so the order of these
    // conditions matters.
    const bool usable = value.is_object() && value.contains("access_token") && value["access_token"].is_string() &&
                        value.contains("expires_at") && value["expires_at"].is_number_integer();
    if (!usable)
        co_return body_decoding_error("ответ OAuth без access_token или expires_at");
    // Assigned through the reference into the slot, and only once both fields are verified; a
    // failed exchange leaves the previous content untouched.
    token = gigachat::CachedToken{value["access_token"].get<std::string>(), value["expires_at"].get<std::int64_t>()};
    co_return token->access_token;
}

}  // namespace vrk::gateway
