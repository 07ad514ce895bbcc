// Older history of a room brought into the mailbox's chat cache one page at a
// time, from where the last page ended. Reading pages out of the cache is the
// message commands' business.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <string>

#include "chat/client/chat_client.hpp"
#include "core/error/result.hpp"

namespace vrk::chats {

// Events asked for per page.
inline constexpr int kHistoryPageSize = 50;

// The number of messages the page added to the cache (duplicates, edits,
// reactions and removals are not counted). Once the server has nothing older
// the room is marked done and later calls answer 0 without asking. A failed
// request leaves the paging mark as it was, so the next call asks again.
boost::asio::awaitable<Result<std::int64_t>> backfill_room(chat::ChatClient client, std::string room_id);

}  // namespace vrk::chats
