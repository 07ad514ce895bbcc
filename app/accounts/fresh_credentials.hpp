// The sign-in every IMAP and SMTP connection of a mailbox uses: the
// credentials the vault keeps under "account:" + the account id, with OAuth
// tokens renewed first when a minute or less remains, at the provider's token
// endpoint or, for a Yandex mailbox signed in through the organisation's web
// version ("oauth_via:" + the account id), at that web version.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "app/secrets/credentials.hpp"
#include "app/shell/app_handle.hpp"
#include "core/error/result.hpp"
#include "core/mail/accounts/accounts_list.hpp"
#include "core/mail/imap/session.hpp"

namespace vrk::accounts {

// The credentials to sign in with: the stored ones when no renewal is due,
// else the renewed ones, written back first. Renewals of one mailbox take
// turns; one that finds the tokens renewed meanwhile uses them without a
// request. Failures leave the stored credentials as they were: nothing
// stored ("авторизация: нет сохранённого входа"), the vault's, the web
// version's or the token endpoint's, "нет client_id", "нет refresh_token —
// нужен повторный вход", "вход через Яндекс устарел — подключите ящик заново".
boost::asio::awaitable<Result<secrets::Credentials>> fresh_credentials(const shell::AppHandle& app,
                                                                       const mail::AccountSummary& account);

// The same as the IMAP and SMTP sign-in: the password, or the access token.
boost::asio::awaitable<Result<mail::ImapAuth>> fresh_imap_auth(const shell::AppHandle& app,
                                                               const mail::AccountSummary& account);

// The sign-in of stored credentials.
mail::ImapAuth imap_auth_of(secrets::Credentials credentials);

}  // namespace vrk::accounts
