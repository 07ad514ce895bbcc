/*
 * Turns a pair of build-time texts into an application key, or into nothing when the pair does not
 * parse.
 */
#include "app/telegram/builtin_app.hpp"

#include <charconv>
#include <cstdint>

#include "core/text/unicode.hpp"

#ifndef VRK_TG_API_ID
#define VRK_TG_API_ID ""
#endif
#ifndef VRK_TG_API_HASH
#define VRK_TG_API_HASH ""
#endif

namespace vrk::telegram {

std::optional<secrets::SavedApp> app_key_from_texts(std::string_view id, std::string_view hash) {
    id = text::trim(id);
    hash = text::trim(hash);
    if (id.empty() || hash.empty()) return std::nullopt;
    // from_chars takes no "+", and a lone sign is no number.
    std::string_view digits = id.starts_with('+') ? id.substr(1) : id;
    // Cutting the plus from "+-5" leaves "-5", which from_chars would accept, so a second sign is
    // refused. A plain "-5" was not shortened and passes.
    if (digits.empty() || (digits.size() < id.size() && (digits[0] == '+' || digits[0] == '-'))) return std::nullopt;
    std::int32_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // "12a" stops before the end and 2147483648 is out of range; both give nothing.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return secrets::SavedApp{number, std::string(hash)};
}

std::optional<secrets::SavedApp> tg_builtin_app() { return app_key_from_texts(VRK_TG_API_ID, VRK_TG_API_HASH); }

}  // namespace vrk::telegram
