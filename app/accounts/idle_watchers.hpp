// Which mailboxes have a new-mail watcher running: starting one unless the
// mailbox has one, the handle by which a running watcher is stopped, and the
// application's surroundings for a watcher. The watcher itself is
// new_mail_watch.hpp's.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/strand.hpp>

#include <atomic>
#include <memory>
#include <string>

#include "app/accounts/new_mail_watch.hpp"
#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"

namespace vrk::accounts {

// What a running watcher is stopped through: its strand and the signal bound
// to the task. Owned by the task itself, so that it goes with the runtime
// and never outlives the executor it refers to.
struct IdleWatchControl {
    explicit IdleWatchControl(boost::asio::strand<boost::asio::any_io_executor> s) : strand(std::move(s)) {}
    boost::asio::strand<boost::asio::any_io_executor> strand;
    boost::asio::cancellation_signal signal;  // emitted on the strand only
};

// The handle of one watcher task, kept in AppState's idle_watchers; it may
// outlive the runtime, so it holds nothing of it.
class IdleWatchHandle {
public:
    explicit IdleWatchHandle(std::weak_ptr<IdleWatchControl> control) : control_(std::move(control)) {}

    // Asks the watcher to end: it drops its connection and ends without a log line.
    void stop();
    // Whether the task has ended, by itself or when stopped.
    bool finished() const { return finished_.load(); }
    void mark_finished() { finished_.store(true); }

private:
    std::weak_ptr<IdleWatchControl> control_;
    std::atomic<bool> finished_{false};
};

// Starts the mailbox's watcher on the runtime with the application's hooks,
// unless one runs for it. A watcher that has ended (its mailbox was removed)
// no longer counts, so a mailbox added again gets a new one.
void start_idle_watch(const shell::AppHandle& app, std::string account_id);

// The same with the executor and the hooks given.
void start_idle_watch(shell::AppState& state, boost::asio::any_io_executor executor, std::string account_id,
                      IdleWatchHooks hooks);

// The handle of the mailbox's running watcher, if any.
std::shared_ptr<IdleWatchHandle> idle_watcher_of(shell::AppState& state, const std::string& account_id);

// The application's hooks: the account list of the store, the sign-in of
// the synchronisation (`fresh_credentials` unless set-up registered
// another), and `idle_change_callback` on a change.
IdleWatchHooks app_idle_watch_hooks(const shell::AppHandle& app, shell::AppState& state,
                                    const std::string& account_id);

}  // namespace vrk::accounts
