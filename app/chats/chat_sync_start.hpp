// Turning a signed-in chat client into a running connection: the mailbox's
// status becomes "connecting" with its server and user, the client enters the
// connection table (replacing and aborting an older one) and its sync loop
// starts as a task of its own; every connected client then learns the user's
// chat ids of all mailboxes. What the loop does is the chat client's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "app/secrets/chat_session.hpp"
#include "app/shell/app_handle.hpp"
#include "chat/client/chat_client.hpp"

namespace vrk::chats {

// Reads the mailbox id, address, server, organisation and internal domains
// from `session`. Never fails.
boost::asio::awaitable<void> start_chat_sync(shell::AppHandle app, chat::ChatClient client,
                                             secrets::ChatSession session);

}  // namespace vrk::chats
