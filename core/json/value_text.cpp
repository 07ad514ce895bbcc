/*
 * Turns a string or number value into plain text and gives an empty string otherwise.
 */
#include "core/json/value_text.hpp"

#include <charconv>

#include "core/text/unicode.hpp"

namespace vrk::json {

std::string json_value_text(const Value* value) {
    if (!value) return {};
    if (value->is_string()) return std::string(text::trim(value->get_ref<const std::string&>()));
    // Unsigned goes first because is_number_integer() also accepts unsigned values, and int64_t
    // cannot hold those above its maximum.
    if (value->is_number_unsigned()) return std::to_string(value->get<std::uint64_t>());
    if (value->is_number_integer()) return std::to_string(value->get<std::int64_t>());
    if (value->is_number_float()) {
        char buf[64];
        auto end = std::to_chars(buf, buf + sizeof buf, value->get<double>()).ptr;
        return std::string(buf, end);
    }
    return {};
}

}  // namespace vrk::json
