// What a mailbox's on-demand synchronisation works with besides the state:
// the run itself, the mailbox's sign-in, the clock, the waits before retries
// and the neighbours it calls. Set-up or a test may register its own; an empty
// member takes the real one, but for the proposal search, which a registered
// set starts only when it gives one.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "app/shell/task_waits.hpp"
#include "core/error/result.hpp"
#include "core/events/sync_progress.hpp"
#include "core/mail/accounts/accounts_list.hpp"
#include "core/mail/imap/session.hpp"
#include "core/sync/folder_sync_result.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::accounts {

struct AccountSyncServices {
    static constexpr std::string_view kManagedAs = "accountSync";

    using Run = std::function<boost::asio::awaitable<Result<sync::FolderSyncResult>>(
        const shell::AppHandle&, shell::AppState&, const std::string& account_id, events::SyncStopCheck stop)>;

    // One synchronisation run of the mailbox. Empty: `sync::sync_mailbox` with
    // the members below as its hooks.
    Run run;
    // The mailbox's sign-in for the run. Empty: `fresh_credentials`.
    std::function<boost::asio::awaitable<Result<mail::ImapAuth>>(const mail::AccountSummary&)> fresh_credentials;
    // Calendar invitations from the stored letters. Empty: the calendar's import.
    std::function<Status(store::Store&)> import_invitations;
    // The automatic proposal search over new letters, with or without its
    // two-minute throttle. Empty: not started; the real services start
    // `proposals_auto_enabled`.
    std::function<void(const shell::AppHandle&, bool throttled)> proposal_search;
    // Unix seconds (UTC). Empty: the system clock.
    std::function<std::int64_t()> utc_now;
    // Waits before a retry. Empty: a timer on the caller's executor.
    shell::TaskWait wait;

    std::int64_t now() const;
    boost::asio::awaitable<void> pause(std::chrono::seconds delay) const;
    // The mailbox's sign-in: the member above, else `fresh_imap_auth`.
    boost::asio::awaitable<Result<mail::ImapAuth>> sign_in(const shell::AppHandle& app,
                                                           const mail::AccountSummary& account) const;
    boost::asio::awaitable<Result<sync::FolderSyncResult>> run_mailbox(const shell::AppHandle& app,
                                                                       shell::AppState& state,
                                                                       const std::string& account_id) const;
};

// The services registered with the application, or the real ones when none is.
const AccountSyncServices& account_sync_services(const shell::AppHandle& app);

}  // namespace vrk::accounts
