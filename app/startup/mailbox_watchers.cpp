/*
 * Goes once over the stored accounts: pending moves first, then the account list, then one start
 * call per account. The starter is a parameter, and the short overload supplies the one that calls
 * the idle watchers.
 */
#include "app/startup/mailbox_watchers.hpp"

#include "app/accounts/idle_watchers.hpp"
#include "app/letters/letter_moves.hpp"
#include "app/shell/app_state.hpp"
#include "core/mail/accounts/accounts_list.hpp"

namespace vrk::startup {

boost::asio::awaitable<void> watch_all_mailboxes(shell::AppHandle app, StartWatch start_watch) {
    auto* state = app.managed().find<shell::AppState>();
    if (!state) co_return;
    // Awaited, so no watcher is started from here until this call has returned.
    co_await letters::carry_out_moves(app, std::nullopt);
    auto accounts = co_await app.runtime().run_blocking([state] { return mail::list_accounts(state->store()); });
    if (!accounts) co_return;
    for (auto& account : *accounts) start_watch(app, std::move(account.id));
}

boost::asio::awaitable<void> watch_all_mailboxes(shell::AppHandle app) {
    StartWatch start = [](const shell::AppHandle& handle, std::string account_id) {
        accounts::start_idle_watch(handle, std::move(account_id));
    };
    co_await watch_all_mailboxes(app, std::move(start));
}

}  // namespace vrk::startup
