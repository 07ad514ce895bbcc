// The mark that a mailbox's synchronisation is running: the mailbox's turn,
// and its account id in the state's syncing set, from the start of the run to
// the guard's end, however the run ends. Asking for a second mark of the same
// mailbox gets none; work that must not overlap a run waits for the mark.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>

#include "app/shell/app_state.hpp"
#include "core/tasks/task_permits.hpp"

namespace vrk::accounts {

class AccountSyncGuard {
public:
    AccountSyncGuard(shell::AppState& state, std::string account_id, tasks::TaskPermit turn);
    ~AccountSyncGuard();
    AccountSyncGuard(AccountSyncGuard&& other) noexcept;
    AccountSyncGuard(const AccountSyncGuard&) = delete;
    AccountSyncGuard& operator=(const AccountSyncGuard&) = delete;
    AccountSyncGuard& operator=(AccountSyncGuard&&) = delete;

    const std::string& account_id() const { return account_id_; }

private:
    shell::AppState* state_;  // null once moved from
    std::string account_id_;
    tasks::TaskPermit turn_;  // given back after the id leaves the set
};

// The guard of the mailbox, or none when a run of it is already going.
std::optional<AccountSyncGuard> begin_account_sync(shell::AppState& state, std::string account_id);

// The guard of the mailbox once the run going (and any other holder before
// this caller) has ended; meanwhile no run of the mailbox starts.
boost::asio::awaitable<AccountSyncGuard> wait_account_sync(shell::AppState& state, std::string account_id);

}  // namespace vrk::accounts
