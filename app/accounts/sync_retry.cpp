/*
 * Gives a failed mailbox another synchronisation after a pause. A set of waiting ids in the
 * application state ties the two halves together: scheduling puts the id in, and the detached
 * coroutine takes it out once its wait is over.
 */
#include "app/accounts/sync_retry.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <utility>

#include "app/accounts/account_sync.hpp"
#include "app/accounts/account_sync_services.hpp"
#include "core/mail/accounts/accounts_list.hpp"

namespace vrk::accounts {
namespace {

boost::asio::awaitable<void> retry_later(shell::AppHandle app, shell::AppState& state, std::string account_id,
                                         std::chrono::seconds delay) {
    co_await account_sync_services(app).pause(delay);
    // Erased before the synchronisation starts: if that run fails as well, its own retry would
    // otherwise be turned away as a duplicate.
    state.sync_retry_pending().erase(account_id);
    auto found = co_await app.runtime().run_blocking([&] { return mail::find_account(state.store(), account_id); });
    if (found) spawn_account_sync(app, std::move(account_id));
}

}  // namespace

std::chrono::seconds sync_retry_delay(std::int64_t failing_for_seconds) {
    // Each bound belongs to the longer wait: 59 gives 30 s, 60 and 299 give 60 s, 300 gives 120 s.
    if (failing_for_seconds < 60) return std::chrono::seconds(30);
    if (failing_for_seconds < 300) return std::chrono::seconds(60);
    return std::chrono::seconds(120);
}

void schedule_sync_retry(const shell::AppHandle& app, std::string account_id, std::int64_t failing_for_seconds) {
    auto* state = app.managed().find<shell::AppState>();
    // The insertion is both the test and the claim, so no separate lookup can come between them.
    if (!state || !state->sync_retry_pending().insert(account_id)) return;
    boost::asio::co_spawn(app.runtime().executor(),
                          retry_later(app, *state, std::move(account_id), sync_retry_delay(failing_for_seconds)),
                          boost::asio::detached);
}

}  // namespace vrk::accounts
