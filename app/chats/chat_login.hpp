// The last stage of connecting a mailbox's chats: its old chat side is reset,
// a new homeserver client with a fresh state folder logs in with the chat
// login token, the owner's name is published, the session is saved in the
// vault and the sync starts. Signing in to the service comes before it
// (mailbox_sign_in.hpp).
#pragma once

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <string>
#include <string_view>

#include "app/chats/chat_status_events.hpp"
#include "app/shell/app_handle.hpp"
#include "chat/auth/service_endpoint.hpp"
#include "chat/auth/service_records.hpp"
#include "chat/matrix/matrix_error.hpp"
#include "core/error/result.hpp"

namespace vrk::chats {

// The device name the homeserver lists for the session.
inline constexpr const char* kChatDeviceName = "Ворна Кордант";

// A failure leaves the mailbox with no client, saved session or state folder.
// `relogin` signs the mailbox in again when its session expires later.
boost::asio::awaitable<Status> log_in_chat(shell::AppHandle app, std::string account_id, std::string address,
                                           chat::ServiceEndpoint endpoint, chat::Info info, std::string chat_token,
                                           ChatProgress progress, std::function<void()> relogin);

// What the user reads when the homeserver did not take the login.
CoreError chat_login_failure(const chat::matrix::MatrixError& error);

// The internal list: the organisation's domains as given, then its member
// addresses in lower case.
std::vector<std::string> internal_list(const chat::Info& info);

}  // namespace vrk::chats
