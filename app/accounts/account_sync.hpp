// Bringing one mailbox up to date on demand: one run of the mailbox at a
// time, a request during a run turned into one follow-up run, retries of
// passing network failures, and the outcome recorded on the account. The run
// itself is the synchronisation's (core/sync/mailbox_sync.hpp).
#pragma once

#include <boost/asio/awaitable.hpp>

#include <string>

#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "core/error/result.hpp"
#include "core/sync/folder_sync_result.hpp"

namespace vrk::accounts {

// Runs the mailbox's synchronisation under its guard and records the outcome;
// answers the last run's report or failure. When a run of the mailbox is
// already going, it only asks that run for a follow-up and answers an empty
// report at once.
boost::asio::awaitable<Result<sync::FolderSyncResult>> sync_account_now(const shell::AppHandle& app,
                                                                        shell::AppState& state,
                                                                        std::string account_id);

// Starts `sync_account_now` as a detached task and returns at once; a failed
// run is only logged.
void spawn_account_sync(const shell::AppHandle& app, std::string account_id);

}  // namespace vrk::accounts
