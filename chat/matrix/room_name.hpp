// The display name of a room when its state is all one has: its own name,
// else its canonical alias, else a name made of the other members ("heroes"),
// else an empty room, named after its former members when it had any. The
// kind tells the callers which of these it is, so they can decide what a
// made-up name is worth to them.
#pragma once

#include <string>
#include <string_view>

#include "chat/auth/room_names.hpp"
#include "chat/matrix/known_room.hpp"

namespace vrk::chat::matrix {

RoomDisplayName room_display_name(const KnownRoom& room, std::string_view own_user_id);

}  // namespace vrk::chat::matrix
