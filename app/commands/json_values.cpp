/*
 * Both readers answer unsuitable input with an empty optional instead of an exception, so one
 * check is enough for the caller.
 */
#include "app/commands/json_values.hpp"

#include <limits>

namespace vrk::commands {

std::optional<std::int64_t> json_value_as_i64(const std::optional<json::Value>& value) {
    if (!value) return std::nullopt;
    if (value->is_number_unsigned()) {
        const auto u = value->get<std::uint64_t>();
        // Checked before the cast: 9223372036854775808 gives nothing, where the cast would make it
        // negative.
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (value->is_number_integer()) return value->get<std::int64_t>();
    return std::nullopt;
}

std::optional<json::Value> parse_json_text(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    // The false turns exceptions off, so a syntax error comes back as a discarded value.
    auto value = json::Value::parse(*text, nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

}  // namespace vrk::commands
