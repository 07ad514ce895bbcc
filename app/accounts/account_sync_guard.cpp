#include "app/accounts/account_sync_guard.hpp"

#include <utility>

namespace vrk::accounts {

AccountSyncGuard::AccountSyncGuard(shell::AppState& state, std::string account_id)
    : state_(&state), account_id_(std::move(account_id)) {}

AccountSyncGuard::~AccountSyncGuard() {
    if (state_) state_->syncing().erase(account_id_);
}

AccountSyncGuard::AccountSyncGuard(AccountSyncGuard&& other) noexcept
    : state_(std::exchange(other.state_, nullptr)), account_id_(std::move(other.account_id_)) {}

std::optional<AccountSyncGuard> begin_account_sync(shell::AppState& state, std::string account_id) {
    if (!state.syncing().insert(account_id)) return std::nullopt;
    return std::optional<AccountSyncGuard>(std::in_place, state, std::move(account_id));
}

}  // namespace vrk::accounts
