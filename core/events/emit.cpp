// The emitters and the name check they share.
#include "core/events/emit.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/events/event_names.hpp"

namespace vrk::events {

// Works on code points, not bytes, so "почта-1" passes while "a b" and "a.b" fail.
bool is_event_name(std::string_view name) {
    if (name.empty()) return false;
    const auto* s = reinterpret_cast<const std::uint8_t*>(name.data());
    const auto length = static_cast<std::int32_t>(name.size());
    std::int32_t i = 0;
    while (i < length) {
        UChar32 c = 0;
        // U8_NEXT moves i past the whole sequence and sets c negative when it is ill-formed, which
        // rejects names with broken UTF-8.
        U8_NEXT(s, i, length, c);
        if (c < 0) return false;
        if (c == '-' || c == '/' || c == ':' || c == '_') continue;
        if (!u_isalpha(c) && !u_isdigit(c)) return false;
    }
    return true;
}

Status emit_serialised(EventSink& sink, std::string_view name, std::string payload) {
    if (!is_event_name(name))
        return CoreError::other("недопустимое имя события «" + std::string(name) + "»");
    // `payload` lives only until this function returns.
    sink.deliver(name, payload);
    return {};
}

Status emit_sync_progress(EventSink& sink, const SyncProgress& progress) {
    return emit_serialised(sink, names::kSyncProgress, json::to_json_text(progress));
}

// The text is sent as a JSON string, quoted and escaped, not bare. It is serialised before the
// name is checked, so a bad name wastes that work but delivers nothing.
Status emit_str_event(EventSink& sink, std::string_view name, std::string_view text) {
    std::string payload;
    json::append_string(payload, text);
    return emit_serialised(sink, name, std::move(payload));
}

Status emit_json_event(EventSink& sink, std::string_view name, const json::Value& payload) {
    return emit_serialised(sink, name, json::to_json_text(payload));
}

Status emit_ask_event(EventSink& sink, const AskEvent& event) {
    return emit_serialised(sink, names::kAskEvent, json::to_json_text(event));
}

// The parameter is unsigned despite the name, so 18446744073709551615 is written in full. Decimal
// digits are already valid JSON and need no writer.
Status emit_i64_event(EventSink& sink, std::string_view name, std::uint64_t n) {
    return emit_serialised(sink, name, std::to_string(n));
}

Status emit_mail_updated(EventSink& sink, std::uint32_t n) {
    return emit_serialised(sink, names::kMailUpdated, std::to_string(n));
}

Status emit_unit_event(EventSink& sink, std::string_view name) {
    // An event without data still carries valid JSON, so a receiver can parse each payload alike.
    return emit_serialised(sink, name, "null");
}

}  // namespace vrk::events
