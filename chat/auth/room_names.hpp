// The name under which a room is kept in the chat cache, and the state event
// that marks a new room as a chat with people from outside the organisation.
// Pure text rules; computing a room's display name is the Matrix client's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/error/result.hpp"

namespace vrk::chat {

// Where a room's display name came from, as the Matrix client computes it.
enum class RoomNameKind {
    Named,       // the room's own name
    Aliased,     // its canonical alias
    Calculated,  // made from the members' names
    EmptyWas,    // an empty room, named after its former members
    Empty,       // nothing to go by
};

struct RoomDisplayName {
    RoomNameKind kind = RoomNameKind::Empty;
    std::string text;
};

// Whether a name is one the Matrix client made up rather than one people
// chose: empty, "Empty Room…", "… people", or "…, and … others".
bool is_generated_room_name(std::string_view name);

// The name to cache: a chosen name or alias as it stands, a name made from
// members unless it is a generated one, else "" (no name worth showing; the
// readers of the cache choose what to show). None: the computation failed.
std::string cache_room_name(const std::optional<RoomDisplayName>& name);

// {"type": "com.vorna.room", "state_key": "", "content": {"external": true}}
// as compact JSON (members in the order "content", "state_key", "type"), for
// the initial state of a chat that admits outsiders.
Result<std::string> external_room_state_event();

}  // namespace vrk::chat
