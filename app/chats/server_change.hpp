// Moving the mailboxes whose saved chat session is on another organisation
// server than the configured one: their chat side is reset and they show
// "connecting" until the connect-all pass signs them in again. The pass
// itself is connect_all.hpp's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <string>

#include "app/chats/chat_state.hpp"
#include "app/secrets/chat_session.hpp"
#include "app/shell/app_handle.hpp"

namespace vrk::chats {

// True when the session's service and the configured one both exist and
// differ (letter case, blanks and trailing "/" aside), unless the address's
// own mail domain still names the session's service. Never fails.
boost::asio::awaitable<bool> session_on_other_server(const shell::AppHandle& app, const ChatState& cs,
                                                     std::string address, const secrets::ChatSession& session);

// One mailbox at a time, in the order they were added: each whose session is
// on another server is reset without a logout, set to "connecting" and
// announced. A mailbox whose session cannot be read is passed over. Never fails.
boost::asio::awaitable<void> reconnect_if_server_changed(shell::AppHandle app);

}  // namespace vrk::chats
