// The display name of a room when its state is all one has: its own name,
// else its canonical alias, else a name made of the other members ("heroes"),
// else an empty room, named after its former members when it had any. The
// kind tells the callers which of these it is, so they can decide what a
// made-up name is worth to them.
#pragma once

#include <string>
#include <string_view>

#include "chat/matrix/known_room.hpp"

namespace vrk::chat::matrix {

enum class RoomNameKind {
    Named,       // the room's "m.room.name"
    Aliased,     // its canonical alias
    Calculated,  // made of the members' names
    EmptyWas,    // nobody else is left; made of the former members' names
    Empty,       // nobody else was ever there
};

struct RoomName {
    RoomNameKind kind = RoomNameKind::Empty;
    std::string text;
};

RoomName room_display_name(const KnownRoom& room, std::string_view own_user_id);

}  // namespace vrk::chat::matrix
