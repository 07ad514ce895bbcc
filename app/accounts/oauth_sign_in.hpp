// Adding a Gmail, Yandex or Mail.ru mailbox by its provider's OAuth sign-in:
// the authorisation (core/mail/oauth), then the tokens into the vault, the
// account into the store, and the mailbox's background work started. The
// front-end command that calls it is not here.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <string>

#include "app/secrets/vault.hpp"
#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "core/error/result.hpp"
#include "core/mail/accounts/mail_provider.hpp"
#include "core/mail/oauth/authorize.hpp"

namespace vrk::accounts {

// What the sign-in does besides its own steps. An empty member takes the
// application's own; `spawn_chat_connect` has none yet and is skipped when empty.
struct OAuthSignInHooks {
    // The authorisation's steps. The policy check and the link opener are the
    // sign-in's own (the organisation's domain rule, the shell's opener)
    // unless set; the token request runs on the blocking pool unless set.
    mail::AuthorizeSteps authorize;
    // The vault the tokens go to; the process's vault when null.
    secrets::Vault* vault = nullptr;
    // The mailbox's new-mail watch (start_idle_watch), its first
    // synchronisation (spawn_account_sync) and the connection of its chats.
    // Each returns at once; none is awaited.
    std::function<void(const std::string& account_id)> start_watch;
    std::function<void(const std::string& account_id)> start_sync;
    std::function<void(const std::string& account_id)> spawn_chat_connect;
};

// The new account id ("<provider>:" + the address trimmed and lower-cased),
// or the first failure: the authorisation's (with the organisation's refusal
// unchanged), the vault's, then the store's, in which case the tokens stay
// in the vault. Signing in again to a stored mailbox gives it the new address
// and label. The address and label are stored trimmed; the address keeps its
// case. Sends no event.
boost::asio::awaitable<Result<std::string>> oauth_sign_in(const shell::AppHandle& app, shell::AppState& state,
                                                          mail::MailProvider provider, std::string email,
                                                          std::string label, OAuthSignInHooks hooks = {});

}  // namespace vrk::accounts
