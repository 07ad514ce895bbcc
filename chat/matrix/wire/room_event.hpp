// One event of a room as the homeserver hands it over in a sync, in /messages
// or by id: the members every reader needs, with the raw JSON kept beside
// them for the readers of custom contents. Reading only; sending builds its
// contents in message_content.hpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/strict_parse.hpp"

namespace vrk::chat::matrix {

struct RoomEvent {
    std::string event_id;  // empty for the stripped state of an invitation
    std::string type;
    std::string sender;
    std::optional<std::string> state_key;  // present: a state event
    std::int64_t origin_server_ts = 0;
    json::Value content = json::Value::object();
    json::Value unsigned_data = json::Value::object();
    json::Value raw;  // the whole event as received

    bool is_state() const { return state_key.has_value(); }
    // The server removed its content (the event carries its redaction).
    bool redacted() const;
    // The event a redaction removes: the content's "redacts", else the
    // top-level one; empty when it names none.
    std::string redacts() const;
    // An event of an encrypted room this client cannot read.
    bool encrypted() const { return type == "m.room.encrypted"; }

    // None for a value that is not an object with a text "type".
    static std::optional<RoomEvent> from_json(const json::Value& value);
};

// The text of a string member of homeserver JSON; empty when `object` is no
// object, lacks it or holds another type there.
std::string text_member(const json::Value& object, std::string_view key);

// The events of a JSON array that can be read, in order; others are skipped.
std::vector<RoomEvent> events_of(const json::Value* array);

}  // namespace vrk::chat::matrix
