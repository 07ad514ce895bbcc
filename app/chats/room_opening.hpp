// Opening conversations: the direct chat with the owner of an address, found
// or made, and a new group chat with people invited by address. Both choose
// the mailbox whose connection serves the address when the page names none.
// Joining, inviting later and leaving are room_membership.hpp's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>
#include <vector>

#include "app/chats/chat_state.hpp"
#include "app/records/group_created.hpp"
#include "core/error/result.hpp"

namespace vrk::chats {

// `account_id` none or empty: the connected mailbox that serves the address.
boost::asio::awaitable<Result<records::GroupCreated>> open_direct_chat(const ChatState& cs,
                                                                       std::optional<std::string> account_id,
                                                                       std::string email);

// A private group named by `name` (trimmed; blank: no name) with the owners
// of `emails` invited; the addresses that gave no chat user come back as
// missing. When addresses were given but nobody could be invited, no room is
// made. The first address chooses the mailbox when none is named.
boost::asio::awaitable<Result<records::GroupCreated>> create_group(const ChatState& cs,
                                                                   std::optional<std::string> account_id,
                                                                   std::string name, std::vector<std::string> emails);

}  // namespace vrk::chats
