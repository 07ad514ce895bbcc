// The stop check a mailbox's synchronisation run is handed: whether a newer
// synchronisation of the same mailbox has been asked for meanwhile, so the
// history pass can give way to it. Asking and honouring is account_sync's.
#pragma once

#include <string>

#include "app/shell/app_state.hpp"
#include "core/events/sync_progress.hpp"

namespace vrk::accounts {

// Answers whether the state's follow-up set holds the mailbox; the state must
// outlive the check.
events::SyncStopCheck sync_stop_check(shell::AppState& state, std::string account_id);

}  // namespace vrk::accounts
