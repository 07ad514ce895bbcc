// The JSON records of the Yandex sign-in brokered by the organisation's web
// version: the start ("yandex/app/start"), the finish ("yandex/app/finish")
// and the renewal ("yandex/app/refresh"), and the token answer the last two
// give. The requests themselves are web_version.hpp's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error/result.hpp"
#include "core/json/strict_parse.hpp"
#include "core/mail/oauth/token_request.hpp"

namespace vrk::mail {

inline constexpr std::string_view kYandexAppStart = "yandex/app/start";
inline constexpr std::string_view kYandexAppFinish = "yandex/app/finish";
inline constexpr std::string_view kYandexAppRefresh = "yandex/app/refresh";

// The only site the start may send the browser to: Yandex's OAuth service.
inline constexpr std::string_view kYandexOAuthSite = "https://oauth.yandex.ru";

// {"email", "port", "state"}: the typed address (may be empty), the loopback
// listener's port and the sign-in's state.
json::Value yandex_start_request(std::string_view email, std::uint16_t port, std::string_view state);

struct YandexStart {
    std::string id;
    std::string url;
};

// The start answer's non-empty "id" and its "url" on Yandex's OAuth service;
// anything else fails with "веб-версия «Ворны» не начала вход через Яндекс".
Result<YandexStart> read_yandex_start(const json::Value& answer);

// {"id", "k"}
json::Value yandex_finish_request(std::string_view id, std::string_view key);

// The finish answer's "email" lower-cased, or empty when it is not a text.
std::string yandex_finish_email(const json::Value& answer);

// {"refresh_token"}
json::Value yandex_refresh_request(std::string_view refresh_token);

// The tokens of a finish or renewal answer: "accessToken" (a non-empty text,
// else "Яндекс не выдал доступ"), "refreshToken" or the fallback, and the
// expiry `now` + "expiresIn" when that is a whole number, else an hour ahead.
Result<TokenGrant> parse_yandex_token(const json::Value& answer, std::optional<std::string> fallback_refresh,
                                      std::int64_t now);

}  // namespace vrk::mail
