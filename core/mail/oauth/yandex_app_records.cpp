/*
 * Builds the request bodies of the brokered Yandex sign-in and reads its answers, without any
 * network access or state. The readers look fields up through one helper that treats an answer
 * that is no object like one lacking the field, so odd JSON ends in an error, an empty text or a
 * default. Token answers become a TokenGrant whose expiry is computed from the caller's `now`.
 */
#include "core/mail/oauth/yandex_app_records.hpp"

#include <limits>

#include "core/text/unicode.hpp"

namespace vrk::mail {
namespace {

constexpr std::int64_t kDefaultLifetimeSeconds = 3600;

// The result points into `answer`, so it is valid only while that value lives unchanged. Null
// means the key is absent; a JSON null is returned as a value, which is why callers also check the
// type.
const json::Value* member(const json::Value& answer, std::string_view key) {
    if (!answer.is_object()) return nullptr;
    const auto it = answer.find(key);
    return it == answer.end() ? nullptr : &*it;
}

// An expiry beyond the clock's range is the range's end, not a wrapped past.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    // The limit is moved to the other side so that the check itself cannot overflow: with a = kMax
    // - 10 and b = 3600, a exceeds kMax - 3600 and kMax is returned.
    if (b > 0 && a > kMax - b) return kMax;
    if (b < 0 && a < kMin - b) return kMin;
    return a + b;
}

}  // namespace

json::Value yandex_start_request(std::string_view email, std::uint16_t port, std::string_view state) {
    return json::Value{{"email", std::string(email)}, {"port", port}, {"state", std::string(state)}};
}

Result<YandexStart> read_yandex_start(const json::Value& answer) {
    const json::Value* id = member(answer, "id");
    const json::Value* url = member(answer, "url");
    // The slash closes the host name; without it a longer host that merely begins with the same
    // characters would pass the prefix test.
    const std::string site = std::string(kYandexOAuthSite) + "/";
    if (!id || !id->is_string() || id->get_ref<const std::string&>().empty() || !url || !url->is_string() ||
        !url->get_ref<const std::string&>().starts_with(site))
        return CoreError::auth("веб-версия «Ворны» не начала вход через Яндекс");
    return YandexStart{id->get<std::string>(), url->get<std::string>()};
}

json::Value yandex_finish_request(std::string_view id, std::string_view key) {
    return json::Value{{"id", std::string(id)}, {"k", std::string(key)}};
}

std::string yandex_finish_email(const json::Value& answer) {
    const json::Value* email = member(answer, "email");
    if (!email || !email->is_string()) return {};
    return text::to_lower(email->get_ref<const std::string&>());
}

json::Value yandex_refresh_request(std::string_view refresh_token) {
    return json::Value{{"refresh_token", std::string(refresh_token)}};
}

Result<TokenGrant> parse_yandex_token(const json::Value& answer, std::optional<std::string> fallback_refresh,
                                      std::int64_t now) {
    const json::Value* access = member(answer, "accessToken");
    if (!access || !access->is_string() || access->get_ref<const std::string&>().empty())
        return CoreError::auth("Яндекс не выдал доступ");
    TokenGrant grant;
    grant.access_token = access->get<std::string>();
    const json::Value* refresh = member(answer, "refreshToken");
    // The fallback lets a renewal keep its present refresh token when the answer brings no new
    // one.
    grant.refresh_token = refresh && refresh->is_string() ? refresh->get<std::string>() : std::move(fallback_refresh);
    const json::Value* expires_in = member(answer, "expiresIn");
    std::int64_t lifetime = kDefaultLifetimeSeconds;
    if (expires_in && expires_in->is_number_integer()) {
        if (expires_in->is_number_unsigned()) {
            const auto value = expires_in->get<std::uint64_t>();
            // A larger value would not fit the signed type, so it is ignored and the default hour
            // stays.
            if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                lifetime = static_cast<std::int64_t>(value);
        } else {
            lifetime = expires_in->get<std::int64_t>();
        }
    }
    // With `now` = 1000, an "expiresIn" of 600 gives 1600, and a missing one gives 4600.
    grant.expires_at = saturating_add(now, lifetime);
    return grant;
}

}  // namespace vrk::mail
