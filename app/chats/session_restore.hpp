// Bringing mailboxes' chats back after a restart from the sessions saved in
// the vault, without a new sign-in, and checking a saved session's access
// level with its service. Signing in anew is mailbox_connection.hpp's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <string>
#include <vector>

#include "app/secrets/chat_session.hpp"
#include "app/shell/app_handle.hpp"
#include "core/mail/accounts/accounts_list.hpp"

namespace vrk::chats {

// The homeserver client is rebuilt on the mailbox's state folder with the
// saved login and its sync starts. A client that cannot be rebuilt leads to a
// fresh sign-in in the background; a chat cache that cannot be opened leaves
// the mailbox alone. Never fails.
boost::asio::awaitable<void> restore_chat_session(shell::AppHandle app, mail::AccountSummary account,
                                                  secrets::ChatSession session);

// Asks the saved session's service what access the mailbox has and, when it
// changed, shows it in the status. Every failure is silent.
boost::asio::awaitable<void> check_saved_chat_session(shell::AppHandle app, std::string account_id);

// The start-up connection of the chats: saved sessions on another server end,
// the others are restored all at once, then every other mailbox gets its
// connection attempt or settled status. Never fails.
boost::asio::awaitable<void> connect_chats_at_start(shell::AppHandle app);

}  // namespace vrk::chats
