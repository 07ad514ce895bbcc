/*
 * Turns a refused answer or a failure text into wording for the user by plain substring tests. One
 * function looks at the status and the start of the body, the other searches a table of fragments;
 * neither keeps state between calls.
 */
#include "core/gateway/error_hints.hpp"

#include <array>

#include "core/text/ascii_case.hpp"
#include "core/text/unicode.hpp"

namespace vrk::gateway {

std::string describe_gateway_error(std::uint16_t status, std::string_view body) {
    const std::string_view rest = text::trim_start(body);
    // The leading "<" is required so that a JSON error merely mentioning html is not taken for a
    // web page.
    if (rest.starts_with("<") &&
        text::ascii_lower(text::prefix_chars(rest, 200)).find("html") != std::string::npos) {
        switch (status) {
            case 401:
            case 403:
                return "провайдер закрыл доступ — проверьте ключ; если ключ верный, провайдер не пускает с этого "
                       "адреса или из этого региона";
            case 404:
                return "по этому адресу нет API — проверьте адрес шлюза (обычно оканчивается на /v1; у OpenRouter — "
                       "/api/v1)";
            default: return "вместо API ответил сайт — проверьте адрес шлюза";
        }
    }
    // Reached also by markup without "html" in its first 200 characters, which is quoted like any
    // other body.
    return std::string(text::prefix_chars(body, 300));
}

std::optional<BillingHint> classify_billing_error(std::string_view raw) {
    struct Group {
        const char* kind;
        std::array<const char*, 8> fragments;
        const char* text;
    };
    // The order of groups decides ties: "429 insufficient quota" matches both of the first two and
    // is reported as payment. Fragments must be lower case, since they are compared with lowered
    // text, and nullptr fills the unused places.
    static const std::array<Group, 3> groups{{
        {"payment",
         {"402", "credit balance", "insufficient", "billing", "payment required", "недостаточно средств",
          "нужна оплата", "баланс"},
         "у модели закончились средства или требуется оплата — пополните баланс у провайдера"},
        {"limit",
         {"429", "rate limit", "rate_limit", "too many requests", "quota", "лимит запросов", "overloaded", nullptr},
         "у модели превышен лимит запросов — подождите минуту или переключите модель"},
        {"auth",
         {"401", "403", "invalid x-api-key", "authentication", "не подош", "unauthorized", "permission", nullptr},
         "ключ модели не подходит — проверьте в Настройки → Модели"},
    }};
    const std::string lowered = text::to_lower(raw);
    for (const auto& group : groups)
        for (const char* fragment : group.fragments)
            if (fragment && lowered.find(fragment) != std::string::npos) return BillingHint{group.kind, group.text};
    return std::nullopt;
}

}  // namespace vrk::gateway
