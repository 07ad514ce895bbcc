/*
 * Turns the front end's mailbox requests into calls of app/accounts and hands the results back as
 * they come, errors included. Most bodies are coroutines that await one routine and move their
 * arguments into it, so an argument is spent once the call is made. The sync request differs: it
 * marks the mailbox, spawns the run and answers without waiting for it. The listing is a plain
 * function over the store.
 */
#include "app/commands/account_commands.hpp"

#include <optional>
#include <string>
#include <vector>

#include "app/accounts/account_sync.hpp"
#include "app/accounts/mail_discovery.hpp"
#include "app/accounts/oauth_sign_in.hpp"
#include "app/accounts/password_mailboxes.hpp"
#include "app/accounts/yandex_web_sign_in.hpp"
#include "app/commands/provider_key.hpp"
#include "app/shell/app_state.hpp"
#include "core/mail/accounts/accounts_list.hpp"
#include "core/mail/accounts/servers.hpp"

namespace vrk::commands {
namespace {

using boost::asio::awaitable;

// Of the provider argument just the kind goes on. Absent servers travel as an empty optional, so
// that case is add_password_mailbox's to settle.
awaitable<Result<std::string>> add_account_password(shell::AppHandle& app, shell::AppState& state,
                                                    ProviderKey provider, std::string email, std::string password,
                                                    std::string label, std::optional<mail::Servers> servers) {
    co_return co_await accounts::add_password_mailbox(app, state, provider.kind, std::move(email), std::move(password),
                                                      std::move(label), std::move(servers));
}

awaitable<Status> update_password(shell::AppHandle& app, shell::AppState& state, std::string account_id,
                                  std::string password) {
    co_return co_await accounts::update_mailbox_password(app, state, std::move(account_id), std::move(password));
}

awaitable<Result<mail::DomainInfo>> domain_info(shell::AppHandle& app, std::string email) {
    // The accounts:: prefix matters: a bare domain_info would name this body, which would then
    // await itself without end. The same holds for discover_servers below.
    co_return co_await accounts::domain_info(app, std::move(email));
}

awaitable<Result<mail::DiscoveredServers>> discover_servers(shell::AppHandle& app, shell::AppState& state,
                                                            std::string email) {
    co_return co_await accounts::discover_servers(app, state, std::move(email));
}

awaitable<Result<std::string>> connect_oauth(shell::AppHandle& app, shell::AppState& state, ProviderKey provider,
                                             std::string email, std::string label) {
    co_return co_await accounts::oauth_sign_in(app, state, provider.kind, std::move(email), std::move(label));
}

awaitable<Result<std::string>> connect_yandex(shell::AppHandle& app, shell::AppState& state, std::string email,
                                              std::string label) {
    co_return co_await accounts::yandex_web_sign_in(app, state, std::move(email), std::move(label));
}

// Answers at once; the run shows its outcome as the account's last sync and
// error. The id is not checked: a run of an unknown mailbox fails by itself.
awaitable<Status> sync_account(shell::AppHandle& app, shell::AppState& state, std::string account_id) {
    // The mark is set before the run is spawned, so the run cannot start ahead of it. The id is
    // passed without a move here because the next line moves it away; with the two lines swapped,
    // a moved-from string would be inserted.
    state.sync_requested().insert(account_id);
    accounts::spawn_account_sync(app, std::move(account_id));
    co_return Status{};
}

// Not a coroutine: the store read runs on the blocking pool.
Result<std::vector<mail::AccountSummary>> accounts_list(shell::AppState& state) {
    return mail::list_accounts(state.store());
}

}  // namespace

// The strings after a command's name stand for the body's parameters that follow app and state.
// C++ cannot see parameter names, so they are matched by position: swapping "email" and "label"
// here would still compile and mix up the two values.
void register_account_commands(CommandTable& table) {
    table.async<"add_account_password", "provider", "email", "password", "label", "servers">(add_account_password);
    table.async<"update_password", "accountId", "password">(update_password);
    table.async<"domain_info", "email">(domain_info);
    table.async<"discover_servers", "email">(discover_servers);
    table.async<"connect_oauth", "provider", "email", "label">(connect_oauth);
    table.async<"connect_yandex", "email", "label">(connect_yandex);
    table.async<"sync_account", "accountId">(sync_account);
    table.async<"accounts">(accounts_list);
}

}  // namespace vrk::commands
