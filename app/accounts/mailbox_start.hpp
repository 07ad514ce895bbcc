// What follows the connection of a mailbox, whichever way it signed in: its
// new-mail watch, its first synchronisation and its chat connection, each a
// task of its own that nobody waits for; and the common end of the OAuth
// sign-ins, which proves the tokens, stores them and the account and starts it.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <string>

#include "app/secrets/credentials.hpp"
#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "core/error/result.hpp"
#include "core/mail/accounts/mail_provider.hpp"

namespace vrk::accounts {

// The watch (unless one runs) and the synchronisation, in this order; the
// registered services' start instead when they have one. The chat connection
// belongs to the chat subsystem, which is not part of this program yet.
void start_mailbox_work(const shell::AppHandle& app, const std::string& account_id);

// Checks the address against the organisation's domain rule, proves the
// tokens by a login (a refusal is logged and answered with the IMAP advice
// for Yandex, nothing stored), then stores the credentials, the account (a
// mailbox connected again keeps its label) and sends "accounts-updated"
// before starting the mailbox. Answers the account id.
boost::asio::awaitable<Result<std::string>> finish_oauth_account(const shell::AppHandle& app, shell::AppState& state,
                                                                 mail::MailProvider provider, std::string email,
                                                                 std::string label, secrets::Credentials credentials);

// Shown when Yandex's tokens do not open the mailbox over IMAP.
inline constexpr std::string_view kYandexImapAdvice =
    "Яндекс подтвердил вход, но почта не пустила по IMAP. В настройках Яндекс Почты → «Почтовые программы» "
    "включите «С сервера imap.yandex.ru по протоколу IMAP» и «Портальный пароль / OAuth-токены», затем войдите снова";

}  // namespace vrk::accounts
