// Mailboxes that sign in with a password (an application password at Gmail,
// Yandex and Mail.ru, the mailbox's own on other servers): connecting one
// once the server has accepted it, and replacing the password of one. The
// command bodies that call these are app/commands/account_commands.cpp's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>

#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "core/error/result.hpp"
#include "core/mail/accounts/mail_provider.hpp"
#include "core/mail/accounts/servers.hpp"

namespace vrk::accounts {

// Checks the address against the organisation's domain rule and, for a
// custom mailbox, takes its servers (normalised; registered for the login
// check and dropped again when it fails); then checks the login, and only
// then stores the password in the vault, the account and its servers and
// starts the mailbox (with its calendars when a CalDAV address is given).
// A refused password answers "Сервер не принял адрес или пароль. " with the
// provider's advice. A server busy with too many connections is accepted when
// the vault already holds exactly this password. Answers the account id.
boost::asio::awaitable<Result<std::string>> add_password_mailbox(const shell::AppHandle& app, shell::AppState& state,
                                                                 mail::MailProvider provider, std::string email,
                                                                 std::string password, std::string label,
                                                                 std::optional<mail::Servers> servers);

// Replaces the password of a stored mailbox once its server accepts the new
// one (every white-space character removed), records a clean state and
// starts a synchronisation. The provider stays: a mailbox that signed in by
// OAuth signs in with the password from then on.
boost::asio::awaitable<Status> update_mailbox_password(const shell::AppHandle& app, shell::AppState& state,
                                                       std::string account_id, std::string password);

}  // namespace vrk::accounts
