/*
 * Carries the account lookup over to the blocking pool and hands its result back to the awaiting
 * coroutine.
 */
#include "app/accounts/account_lookup.hpp"

#include "app/shell/store_jobs.hpp"

namespace vrk::accounts {

boost::asio::awaitable<Result<mail::AccountSummary>> find_account(const shell::AppHandle& app,
                                                                  shell::AppState& state,
                                                                  const std::string& account_id) {
    // The job borrows the state and the id by reference, so both must outlive the await.
    co_return co_await shell::run_blocking(
        app.runtime(), [&] { return mail::find_account(state.store(), account_id); });
}

}  // namespace vrk::accounts
