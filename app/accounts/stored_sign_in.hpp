// The sign-in a mailbox's IMAP connections use, as the vault keeps it under
// "account:" + the account id. Renewing OAuth tokens that are about to expire
// is not done here: stored tokens are handed on as they are.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "app/shell/app_handle.hpp"
#include "core/error/result.hpp"
#include "core/mail/accounts/accounts_list.hpp"
#include "core/mail/imap/session.hpp"

namespace vrk::accounts {

// Reads the process's vault on the blocking pool. Nothing stored:
// "авторизация: нет сохранённого входа"; a vault failure as the vault reports it.
boost::asio::awaitable<Result<mail::ImapAuth>> stored_sign_in(const shell::AppHandle& app,
                                                              const mail::AccountSummary& account);

}  // namespace vrk::accounts
