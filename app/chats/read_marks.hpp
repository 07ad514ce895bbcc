// What the user's reading and typing tell a room: marking it read up to its
// newest cached message, here and for the other members, and the typing
// notices of the user's key presses, at most one per room every 3 seconds.
// Other members' receipts and typing arrive through the sync, not here.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <string>

#include "app/chats/chat_state.hpp"
#include "core/error/result.hpp"

namespace vrk::chats {

// A start notice is sent again only after this long.
inline constexpr std::chrono::seconds kTypingResend{3};
// How long the server shows the user typing after a start notice; a stop
// later than that has nothing left to stop.
inline constexpr std::chrono::seconds kTypingShown{4};

// Raises the room's read mark to its newest cached message and sends the
// server a read receipt for it; a room without cached messages is left alone.
// Once the mailbox is found connected the room is announced as changed, also
// when a later step fails; the read mark stays raised then.
boost::asio::awaitable<Status> mark_chat_room_read(ChatState& cs, std::string account_id, std::string room_id);

// Tells the room's members that the user types, or stopped; sends nothing when
// the last notice still stands. A room the user has not joined is refused.
boost::asio::awaitable<Status> send_chat_typing(ChatState& cs, std::string account_id, std::string room_id,
                                                bool typing);

}  // namespace vrk::chats
