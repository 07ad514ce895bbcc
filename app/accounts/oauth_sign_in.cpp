// The order of the steps after the authorisation matters to what survives a
// failure: the tokens are written before the account, so a store failure
// leaves tokens that the next sign-in overwrites, never an account without them.
#include "app/accounts/oauth_sign_in.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <optional>
#include <utility>

#include "app/accounts/account_sync.hpp"
#include "app/accounts/idle_watchers.hpp"
#include "app/secrets/oauth_tokens.hpp"
#include "app/shell/oauth_client_ids.hpp"
#include "app/shell/organisation_lookups.hpp"
#include "core/mail/accounts/accounts.hpp"
#include "core/text/unicode.hpp"

namespace vrk::accounts {
namespace {

namespace asio = boost::asio;

std::optional<mail::OAuthClientId> client_of(mail::MailProvider provider) {
    auto client = shell::oauth_client_id_from_env(mail::mail_provider_name(provider));
    if (!client) return std::nullopt;
    return mail::OAuthClientId{std::move(client->id), std::move(client->secret)};
}

// The application's own steps wherever the caller left one empty.
mail::AuthorizeSteps with_app_steps(const shell::AppHandle& app, shell::AppState& state, const std::string& email,
                                    mail::AuthorizeSteps steps) {
    if (!steps.check_policy) {
        steps.check_policy = [&state, email]() -> Status {
            if (auto refusal = shell::check_space_domain_policy(state, email)) return CoreError::auth(*refusal);
            return Status{};
        };
    }
    if (!steps.open_link)
        steps.open_link = [app](const std::string& url) { return app.shell().open_link(url); };
    if (!steps.request_tokens) {
        // The exchange blocks on the network; the asynchronous workers must not.
        steps.request_tokens = [app, access = steps.token_access](
                                   std::string endpoint, mail::FormFields fields) -> asio::awaitable<Result<mail::TokenGrant>> {
            co_return co_await app.runtime().run_blocking(
                [&] { return mail::oauth_token_request(endpoint, fields, access); });
        };
    }
    return steps;
}

}  // namespace

asio::awaitable<Result<std::string>> oauth_sign_in(const shell::AppHandle& app, shell::AppState& state,
                                                   mail::MailProvider provider, std::string email, std::string label,
                                                   OAuthSignInHooks hooks) {
    auto steps = with_app_steps(app, state, email, std::move(hooks.authorize));
    // The authorisation races the listener against its deadlines; on a strand
    // of its own those halves never run at the same time on two workers.
    std::optional<Result<mail::TokenGrant>> authorized;
    co_await asio::co_spawn(
        asio::make_strand(app.runtime().executor()),
        [&]() -> asio::awaitable<void> {
            authorized.emplace(co_await mail::oauth_authorize(provider, email, client_of(provider), std::move(steps)));
        },
        asio::use_awaitable);
    auto grant = std::move(*authorized);
    if (!grant) co_return std::move(grant).error();

    secrets::Vault& vault = hooks.vault ? *hooks.vault : secrets::app_vault();
    auto stored = co_await app.runtime().run_blocking(
        [&] { return secrets::store_oauth_tokens(vault, provider, email, std::move(*grant)); });
    if (!stored) co_return std::move(stored).error();
    const std::string account_id = std::move(*stored);

    auto recorded = co_await app.runtime().run_blocking([&] {
        return mail::insert_account(state.store(), account_id, provider, text::trim(email), text::trim(label));
    });
    if (!recorded) co_return std::move(recorded).error();

    if (hooks.start_watch)
        hooks.start_watch(account_id);
    else
        start_idle_watch(app, account_id);
    if (hooks.start_sync)
        hooks.start_sync(account_id);
    else
        spawn_account_sync(app, account_id);
    // The chat connection belongs to the chat subsystem, which is not part of
    // this program yet; until it is, only a caller-given hook runs here.
    if (hooks.spawn_chat_connect) hooks.spawn_chat_connect(account_id);
    co_return account_id;
}

}  // namespace vrk::accounts
