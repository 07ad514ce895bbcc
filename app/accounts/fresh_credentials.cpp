// A renewal runs as one blocking job under the mailbox's renewal lock: it
// reads the vault again once it holds the lock, so of two sign-ins that found
// the same tokens stale only the first asks the provider. Without the lock a
// provider that rotates refresh tokens would see the revoked one from the
// second, and whichever wrote back last could leave a revoked token behind.
#include "app/accounts/fresh_credentials.hpp"

#include <mutex>
#include <utility>
#include <variant>

#include "app/accounts/sign_in_services.hpp"
#include "app/secrets/oauth_tokens.hpp"
#include "app/shell/app_state.hpp"
#include "app/shell/oauth_client_ids.hpp"
#include "core/mail/oauth/authorize.hpp"
#include "core/mail/oauth/token_refresh.hpp"
#include "core/mail/oauth/web_version.hpp"
#include "core/mail/oauth/yandex_app_records.hpp"

namespace vrk::accounts {
namespace {

std::string vault_key(const mail::AccountSummary& account) { return "account:" + account.id; }

Result<secrets::Credentials> read_stored(secrets::Vault& vault, const std::string& key) {
    auto stored = secrets::vault_get_credentials(vault, key);
    if (!stored) return std::move(stored).error();
    if (!*stored) return CoreError::auth("нет сохранённого входа");
    return std::move(**stored);
}

// The web version that signed the mailbox in, when it did.
std::optional<std::string> web_version_of(store::Store& store, const std::string& account_id) {
    auto value = store.get_setting("oauth_via:" + account_id);
    if (!value || !*value || (*value)->empty()) return std::nullopt;
    return std::move(**value);
}

Result<mail::TokenGrant> renew_at_web_version(const SignInServices& services, const std::string& base,
                                              const secrets::Tokens& tokens) {
    if (!tokens.refresh_token) return CoreError::auth("вход через Яндекс устарел — подключите ящик заново");
    auto answer = mail::web_version_request(base, mail::kYandexAppRefresh,
                                            mail::yandex_refresh_request(*tokens.refresh_token), services.web_version);
    if (!answer) return std::move(answer).error();
    return mail::parse_yandex_token(*answer, tokens.refresh_token, services.now());
}

Result<mail::TokenGrant> renew_at_provider(const SignInServices& services, mail::MailProvider provider,
                                           const secrets::Tokens& tokens) {
    auto endpoints = mail::oauth_endpoints(provider);
    // The system's own sign-ins never give tokens to other kinds of mailbox.
    if (!endpoints) return CoreError::auth("провайдер без OAuth");
    if (const auto it = services.token_endpoints.find(provider); it != services.token_endpoints.end())
        endpoints->token = it->second;
    const auto client = shell::oauth_client_id_from_env(mail::mail_provider_name(provider));
    if (!client) return CoreError::auth("нет client_id");
    if (!tokens.refresh_token) return CoreError::auth("нет refresh_token — нужен повторный вход");
    auto grant = mail::oauth_token_request(
        endpoints->token, mail::refresh_form(*tokens.refresh_token, client->id, client->secret), services.token_access);
    if (!grant) return grant;
    // Providers that do not rotate refresh tokens answer none; the old one stays good.
    if (!grant->refresh_token) grant->refresh_token = tokens.refresh_token;
    return grant;
}

// Blocking: waits for the mailbox's renewal lock and holds it to the end.
Result<secrets::Credentials> renew(shell::AppState& state, const SignInServices& services,
                                   const mail::AccountSummary& account) {
    const auto lock = state.token_renewal_lock(account.id);
    std::lock_guard hold(*lock);
    secrets::Vault& vault = services.sign_in_vault();
    const std::string key = vault_key(account);
    auto stored = read_stored(vault, key);
    if (!stored) return stored;
    const auto* tokens = std::get_if<secrets::Tokens>(&*stored);
    if (!tokens || tokens->is_fresh(services.now())) return stored;

    const auto via = web_version_of(state.store(), account.id);
    auto grant = via ? renew_at_web_version(services, *via, *tokens) : renew_at_provider(services, account.provider, *tokens);
    if (!grant) return std::move(grant).error();
    secrets::Credentials renewed = secrets::tokens_from_grant(std::move(*grant));
    if (auto written = secrets::vault_put_credentials(vault, key, renewed); !written) return std::move(written).error();
    return renewed;
}

}  // namespace

mail::ImapAuth imap_auth_of(secrets::Credentials credentials) {
    if (auto* password = std::get_if<secrets::AppPassword>(&credentials))
        return mail::ImapAuth::Password{std::move(password->password)};
    return mail::ImapAuth::Bearer{std::move(std::get<secrets::Tokens>(credentials).access_token)};
}

boost::asio::awaitable<Result<secrets::Credentials>> fresh_credentials(const shell::AppHandle& app,
                                                                       const mail::AccountSummary& account) {
    const SignInServices& services = sign_in_services(app);
    auto stored = co_await app.runtime().run_blocking(
        [&] { return read_stored(services.sign_in_vault(), vault_key(account)); });
    if (!stored) co_return stored;
    const auto* tokens = std::get_if<secrets::Tokens>(&*stored);
    // A fresh token costs this one read: no setting, no request, no write.
    if (!tokens || tokens->is_fresh(services.now())) co_return stored;
    auto* state = app.managed().find<shell::AppState>();
    if (!state) co_return CoreError::other("состояние приложения не готово");
    co_return co_await app.runtime().run_blocking([&] { return renew(*state, services, account); });
}

boost::asio::awaitable<Result<mail::ImapAuth>> fresh_imap_auth(const shell::AppHandle& app,
                                                               const mail::AccountSummary& account) {
    auto credentials = co_await fresh_credentials(app, account);
    if (!credentials) co_return std::move(credentials).error();
    co_return imap_auth_of(std::move(*credentials));
}

}  // namespace vrk::accounts
