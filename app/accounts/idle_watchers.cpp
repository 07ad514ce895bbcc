// The table entry is put in place under the table's lock before the task
// starts, so two callers for one mailbox never start two watchers; the task's
// completion takes out its own entry only, never a newer watcher's.
#include "app/accounts/idle_watchers.hpp"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>

#include <exception>
#include <utility>

#include "app/accounts/account_sync_services.hpp"
#include "app/accounts/idle_change_callback.hpp"
#include "core/mail/accounts/accounts_list.hpp"

namespace vrk::accounts {

namespace asio = boost::asio;

// Does nothing once the watcher's control is gone, as the handle holds it only weakly. The signal
// is emitted on the watcher's strand because emitting it while the task runs on another thread
// would be a data race.
void IdleWatchHandle::stop() {
    if (auto control = control_.lock())
        asio::post(control->strand, [control] { control->signal.emit(asio::cancellation_type::terminal); });
}

void start_idle_watch(const shell::AppHandle& app, std::string account_id) {
    auto* state = app.managed().find<shell::AppState>();
    if (!state) return;
    auto hooks = app_idle_watch_hooks(app, *state, account_id);
    start_idle_watch(*state, app.runtime().executor(), std::move(account_id), std::move(hooks));
}

void start_idle_watch(shell::AppState& state, asio::any_io_executor executor, std::string account_id,
                      IdleWatchHooks hooks) {
    // Each watcher has a strand of its own, shared by its task and the stop request.
    auto control = std::make_shared<IdleWatchControl>(asio::make_strand(std::move(executor)));
    std::shared_ptr<IdleWatchHandle> handle;
    state.with_idle_watchers([&](auto& watchers) {
        auto& entry = watchers[account_id];
        // A finished entry may still be in the table, because the completion marks it before
        // erasing it; it is replaced here. For a running one the handle stays null, and the
        // function returns below without starting a task.
        if (entry && !entry->finished()) return;
        entry = handle = std::make_shared<IdleWatchHandle>(control);
    });
    if (!handle) return;
    // The completion handler holds the control, which keeps the cancellation signal alive as long
    // as the task can use its slot. The state is held by reference and must outlive the watcher.
    asio::co_spawn(control->strand, idle_watch(account_id, std::move(hooks)),
                   asio::bind_cancellation_slot(control->signal.slot(), [&state, handle, control, account_id](
                                                                             std::exception_ptr) {
                       // A stopped watcher ends with the cancellation's exception; nothing to report.
                       handle->mark_finished();
                       // Between the mark above and this lock another caller can put a new watcher
                       // in the entry; comparing handles then leaves the newer one in the table.
                       state.with_idle_watchers([&](auto& watchers) {
                           if (auto it = watchers.find(account_id); it != watchers.end() && it->second == handle)
                               watchers.erase(it);
                       });
                   }));
}

std::shared_ptr<IdleWatchHandle> idle_watcher_of(shell::AppState& state, const std::string& account_id) {
    // The pointer is copied under the table's lock, so the handle stays valid even if the
    // completion erases the entry right after.
    return state.with_idle_watchers([&](auto& watchers) -> std::shared_ptr<IdleWatchHandle> {
        auto it = watchers.find(account_id);
        return it == watchers.end() ? nullptr : it->second;
    });
}

IdleWatchHooks app_idle_watch_hooks(const shell::AppHandle& app, shell::AppState& state,
                                    const std::string& account_id) {
    IdleWatchHooks hooks;
    // An unknown id and a failed store read both come out as no account, so the watch cannot tell
    // them apart.
    hooks.find_account = [app, &state](const std::string& id) -> asio::awaitable<std::optional<mail::AccountSummary>> {
        auto found = co_await app.runtime().run_blocking([&] { return mail::find_account(state.store(), id); });
        if (!found) co_return std::nullopt;
        co_return std::move(*found);
    };
    // The services are looked up at each sign-in, not once when the watch starts.
    hooks.fresh_credentials = [app](const mail::AccountSummary& account) {
        return account_sync_services(app).sign_in(app, account);
    };
    hooks.on_change = idle_change_callback(app, account_id);
    return hooks;
}

}  // namespace vrk::accounts
