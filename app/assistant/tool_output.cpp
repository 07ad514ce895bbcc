/*
 * Shapes stored values into the JSON the assistant's tools answer with: a Moscow date or null for
 * a time, one fixed object per letter, and a one-line dump.
 */
#include "app/assistant/tool_output.hpp"

#include "app/commands/moscow_time.hpp"

namespace vrk::assistant {

std::string compact_json(const json::Value& value) {
    return value.dump(-1, ' ', false, json::Value::error_handler_t::replace);
}

// Only an absent time becomes null; zero is formatted as a date like the others.
json::Value time_value(std::optional<std::int64_t> unix_seconds) {
    if (!unix_seconds) return nullptr;
    return commands::format_msk_datetime(*unix_seconds);
}

json::Value letter_item(const mail::MessageSummary& letter, std::string from) {
    return {{"date", commands::format_msk_datetime(letter.date)},
            {"from", std::move(from)},
            {"id", letter.id},
            {"snippet", letter.snippet},
            {"subject", letter.subject}};
}

}  // namespace vrk::assistant
