// The emitters: one per payload form, each checking the event's name and
// serialising the payload once before handing both to the sink. Events are
// fire-and-forget; callers drop the returned status, it exists for tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/error/result.hpp"
#include "core/events/ask_event.hpp"
#include "core/events/event_sink.hpp"
#include "core/events/sync_progress.hpp"
#include "core/json/strict_parse.hpp"
#include "core/json/writer.hpp"

namespace vrk::events {

// Unicode letters and digits and "-", "/", ":", "_"; nothing else, not empty.
bool is_event_name(std::string_view name);

// The common step: checks the name, then delivers the payload's JSON text. A
// rejected event is not delivered at all. The writer turns broken UTF-8 into
// U+FFFD, so a payload of ours always serialises.
Status emit_serialised(EventSink& sink, std::string_view name, std::string payload);

Status emit_sync_progress(EventSink& sink, const SyncProgress& progress);
Status emit_str_event(EventSink& sink, std::string_view name, std::string_view text);
// Run-time objects are written with their keys in ascending byte order.
Status emit_json_event(EventSink& sink, std::string_view name, const json::Value& payload);
Status emit_ask_event(EventSink& sink, const AskEvent& event);
Status emit_i64_event(EventSink& sink, std::string_view name, std::uint64_t n);
Status emit_mail_updated(EventSink& sink, std::uint32_t n);
Status emit_unit_event(EventSink& sink, std::string_view name);

// A record with declared fields ("tg-status", "chat-identity", "meeting-reminder",
// "app-update-found"), written in the order of its fields.
template <json::WritesItself T>
Status emit_record_event(EventSink& sink, std::string_view name, const T& record) {
    return emit_serialised(sink, name, json::to_json_text(record));
}

}  // namespace vrk::events
