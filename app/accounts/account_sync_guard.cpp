/*
 * Ties a mailbox's turn to its id in the syncing set. Both entry functions get the permit first,
 * one by trying and one by waiting, and only then build the guard that inserts the id.
 */
#include "app/accounts/account_sync_guard.hpp"

#include <utility>

namespace vrk::accounts {

AccountSyncGuard::AccountSyncGuard(shell::AppState& state, std::string account_id, tasks::TaskPermit turn)
    : state_(&state), account_id_(std::move(account_id)), turn_(std::move(turn)) {
    state_->syncing().insert(account_id_);
}

AccountSyncGuard::~AccountSyncGuard() {
    // A moved-from guard skips the erase, or the id would vanish while its new owner still runs.
    // The permit goes back after this body, so the next holder's insert cannot be undone here.
    if (state_) state_->syncing().erase(account_id_);
}

AccountSyncGuard::AccountSyncGuard(AccountSyncGuard&& other) noexcept
    : state_(std::exchange(other.state_, nullptr)),
      account_id_(std::move(other.account_id_)),
      turn_(std::move(other.turn_)) {}

std::optional<AccountSyncGuard> begin_account_sync(shell::AppState& state, std::string account_id) {
    auto turn = state.sync_turn(account_id)->try_acquire();
    if (!turn) return std::nullopt;
    return std::optional<AccountSyncGuard>(std::in_place, state, std::move(account_id), std::move(*turn));
}

boost::asio::awaitable<AccountSyncGuard> wait_account_sync(shell::AppState& state, std::string account_id) {
    auto turn = co_await state.sync_turn(account_id)->acquire();
    co_return AccountSyncGuard(state, std::move(account_id), std::move(turn));
}

}  // namespace vrk::accounts
