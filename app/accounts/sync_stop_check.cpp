/*
 * Builds a callback that looks the mailbox up afresh at each call, so a request made after the run
 * began is noticed.
 */
#include "app/accounts/sync_stop_check.hpp"

#include <utility>

namespace vrk::accounts {

events::SyncStopCheck sync_stop_check(shell::AppState& state, std::string account_id) {
    return [&state, id = std::move(account_id)] { return state.sync_again().contains(id); };
}

}  // namespace vrk::accounts
