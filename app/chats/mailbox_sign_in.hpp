// Signing a mailbox in to the organisation's service during a connection
// attempt, by the first route that works: the mailbox's organisation session
// on the same service asks for a chat token directly; else the service checks
// the mailbox's own password or OAuth token; else a login code is mailed to
// the mailbox and read from its letter (or typed by the user). Afterwards an
// organisation token that came with the answer is kept as the mailbox's
// organisation session.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>

#include "app/chats/chat_status_events.hpp"
#include "app/secrets/org_session.hpp"
#include "app/shell/app_handle.hpp"
#include "chat/auth/service_endpoint.hpp"
#include "chat/auth/service_records.hpp"
#include "core/error/result.hpp"
#include "core/mail/accounts/accounts_list.hpp"

namespace vrk::chats {

struct MailboxSignIn {
    shell::AppHandle app;
    chat::ServiceEndpoint endpoint;
    std::string base;     // as chosen, before the endpoint trims it
    std::string address;  // trimmed, lower case
    mail::AccountSummary account;
    std::optional<secrets::OrgSession> org;
    bool with_chats = false;
    chat::Info info;
    ChatProgress progress;
};

// The chat login token (and the organisation token when the service gives
// one). Only the code route's failures end the sign-in; the other routes fall
// through to the next one with a log line.
boost::asio::awaitable<Result<chat::Finished>> sign_in_mailbox(const MailboxSignIn& sign_in);

// Saves the organisation session the answer's organisation token makes; a
// failure to save is logged and goes no further. Nothing without a token.
boost::asio::awaitable<void> keep_org_session(const MailboxSignIn& sign_in, const chat::Finished& answer);

}  // namespace vrk::chats
