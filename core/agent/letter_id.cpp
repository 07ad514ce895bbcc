/*
 * Reads an id strictly: letter_id_value sorts the value by JSON type and hands strings to
 * decimal_id, and whatever does not fit signed 64 bits gives nothing.
 */
#include "core/agent/letter_id.hpp"

#include <charconv>
#include <limits>
#include <string>
#include <string_view>

namespace vrk::agent {
namespace {

std::optional<std::int64_t> decimal_id(std::string_view text) {
    while (!text.empty() && text.front() == '#') text.remove_prefix(1);
    // from_chars takes a minus but not a plus.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // With the plus gone, from_chars would read "+-5" as -5.
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    std::int64_t id = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    // The whole text must be used up: "12a" stops at the "a" and is refused, as is a number out of
    // range.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return id;
}

}  // namespace

std::optional<std::int64_t> letter_id_value(const json::Value& value) {
    if (value.is_number_unsigned()) {
        const auto id = value.get<std::uint64_t>();
        // Tested before the cast, which would turn 9,223,372,036,854,775,808 into a negative id.
        if (id > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(id);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_string()) return decimal_id(value.get_ref<const std::string&>());
    return std::nullopt;
}

}  // namespace vrk::agent
