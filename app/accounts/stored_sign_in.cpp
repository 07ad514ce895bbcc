/*
 * Turns the credentials stored for an account into the form an IMAP connection signs in with: a
 * password or a bearer token.
 */
#include "app/accounts/stored_sign_in.hpp"

#include <optional>
#include <string>
#include <variant>

#include "app/secrets/credentials.hpp"

namespace vrk::accounts {

boost::asio::awaitable<Result<mail::ImapAuth>> stored_sign_in(const shell::AppHandle& app,
                                                              const mail::AccountSummary& account) {
    const std::string key = "account:" + account.id;
    auto stored = co_await app.runtime().run_blocking(
        [&] { return secrets::vault_get_credentials(secrets::app_vault(), key); });
    if (!stored) co_return std::move(stored).error();
    // The outer result says whether the vault could be read, the inner value whether it held
    // anything; hence the double dereference below.
    if (!*stored) co_return CoreError::auth("нет сохранённого входа");
    co_return std::visit(
        [](auto& credentials) -> mail::ImapAuth {
            // Chosen at compile time for each alternative. Whatever is not an AppPassword must
            // have an access_token, or this does not compile.
            if constexpr (std::is_same_v<std::decay_t<decltype(credentials)>, secrets::AppPassword>)
                return mail::ImapAuth::Password{std::move(credentials.password)};
            else
                return mail::ImapAuth::Bearer{std::move(credentials.access_token)};
        },
        **stored);
}

}  // namespace vrk::accounts
