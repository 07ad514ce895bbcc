// The start-up task that finishes the moves an earlier run left undone and
// then puts every mailbox under new-mail watch, so that mail arrives by push
// from the first minute. It only starts the watchers; each runs as a task of
// its own, and what it does is the watcher's business.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <string>

#include "app/shell/app_handle.hpp"

namespace vrk::startup {

// Starts one mailbox's watcher without waiting for it.
using StartWatch = std::function<void(const shell::AppHandle& app, std::string account_id)>;

// Waits for the server step of every marked move, then lists the accounts and
// starts a watcher for each, in the store's order; a listing that fails ends
// the task with nothing started.
boost::asio::awaitable<void> watch_all_mailboxes(shell::AppHandle app, StartWatch start_watch);
// With the application's watchers.
boost::asio::awaitable<void> watch_all_mailboxes(shell::AppHandle app);

}  // namespace vrk::startup
