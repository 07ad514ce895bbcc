// What the user switches on a mailbox's chats from the settings: connecting
// one mailbox, switching its chats off, saving the organisation server's
// address, and typing or cancelling the login code of a sign-in under way.
// The command bodies call these; the connection itself is connect_all.hpp's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <string>

#include "app/chats/chat_state.hpp"
#include "app/shell/app_handle.hpp"
#include "core/error/result.hpp"

namespace vrk::chats {

// Drops the mailbox's skip and connects it; the not-found error "ящик" for a
// mailbox that cannot have chats.
boost::asio::awaitable<Status> connect_mailbox_chats(shell::AppHandle app, std::string account_id);

// Logs the mailbox out, forgets its chats, records the user's choice (a
// manual skip, which connect-all respects) and shows it "off".
boost::asio::awaitable<void> disconnect_mailbox_chats(shell::AppHandle app, std::string account_id);

// Saves the server's address (trimmed, without trailing "/"), forgets the
// automatic skips so those mailboxes are tried again, and starts the
// reconnection in the background.
void set_chat_service(const shell::AppHandle& app, ChatState& cs, std::string_view service);

// Hands a typed code to the waiting sign-in; refused unless it has six digits
// and a sign-in of the mailbox is under way.
Status submit_login_code(ChatState& cs, const std::string& account_id, std::string_view code);
void cancel_login_code(ChatState& cs, const std::string& account_id);

}  // namespace vrk::chats
