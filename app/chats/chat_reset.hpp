// Bringing one mailbox's chat side back to that of a mailbox never connected:
// the live client and its sync, the cached chats, the saved chat session and
// the homeserver client's state folder go. Run before a fresh sign-in, when the
// user switches the mailbox's chats off and when its session is on another
// server. Deciding when is the callers'.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <string>

#include "app/shell/app_handle.hpp"

namespace vrk::chats {

// Every step runs whatever the one before did, and nothing fails or is
// logged. With `logout`, the dropped client ends its session on the server
// first (an unreachable server changes nothing). The mailbox's organisation
// models go only when it has no organisation session. Ends with
// "chat-updated" {"accountId", "roomId": null}.
boost::asio::awaitable<void> reset_chat_session(shell::AppHandle app, std::string account_id, bool logout);

// The vault key of the mailbox's saved chat session.
std::string chat_session_key(const std::string& account_id);

}  // namespace vrk::chats
