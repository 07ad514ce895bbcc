// The application's side of a mailbox's chat notices: each notice of the chat
// client becomes the front-end events the page listens for ("chat-updated",
// "chat-message", "chat-typing", "chat-call", "chat-call-cancel",
// "chat-status"), a desktop notification for a message or call that alerts,
// and, for the sync's health and an expired session, a change of the
// mailbox's chat status.
#pragma once

#include <string>

#include "app/shell/app_handle.hpp"
#include "chat/client/chat_notice.hpp"

namespace vrk::chats {

// The listener a mailbox's chat client is built with. `on_session_expired`
// signs the mailbox in again in the background; the connection code gives it.
chat::ChatNoticeListener chat_notice_listener(shell::AppHandle app, std::string account_id, std::string address,
                                              std::function<void()> on_session_expired);

// The title of a message alert: the sender's name; " упоминает вас" after it
// for a mention; " · " and the room's name for a mention or a group room
// that has a name.
std::string message_alert_title(const chat::ChatNotice::NewMessage& message);

}  // namespace vrk::chats
