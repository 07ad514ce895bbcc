/*
 * Picks, call by call, between a registered member and the real service behind it: the system
 * clock, the stored sign-in or the mailbox run. A registered run replaces the whole run and gets
 * only the stop check. The default run instead receives the other members as hooks, some of which
 * call back into this object.
 */
#include "app/accounts/account_sync_services.hpp"

#include <utility>

#include "app/accounts/fresh_credentials.hpp"
#include "app/accounts/sync_stop_check.hpp"
#include "app/commands/mailbox_settings.hpp"
#include "app/models/proposal_run.hpp"
#include "core/calendar/invitation_import.hpp"
#include "core/sync/mailbox_sync.hpp"
#include "core/sync/sync_services.hpp"
#include "core/time/unix_time.hpp"

namespace vrk::accounts {

namespace asio = boost::asio;

std::int64_t AccountSyncServices::now() const {
    if (utc_now) return utc_now();
    return time::unix_seconds_now();
}

asio::awaitable<void> AccountSyncServices::pause(std::chrono::seconds delay) const {
    return shell::wait_for(wait, delay);
}

asio::awaitable<Result<mail::ImapAuth>> AccountSyncServices::sign_in(const shell::AppHandle& app,
                                                                     const mail::AccountSummary& account) const {
    if (fresh_credentials) co_return co_await fresh_credentials(account);
    co_return co_await fresh_imap_auth(app, account);
}

asio::awaitable<Result<sync::FolderSyncResult>> AccountSyncServices::run_mailbox(const shell::AppHandle& app,
                                                                                 shell::AppState& state,
                                                                                 const std::string& account_id) const {
    events::SyncStopCheck stop = sync_stop_check(state, account_id);
    if (run) co_return co_await run(app, state, account_id, std::move(stop));

    sync::MailboxRunHooks hooks;
    // The hook keeps a bare pointer to this object, so the services must outlive the run; the
    // application handle is copied.
    hooks.fresh_credentials = [this, app](const mail::AccountSummary& account) { return sign_in(app, account); };
    hooks.history_all_enabled = [&state](std::string_view id) { return commands::history_all_enabled(state, id); };
    hooks.stop = std::move(stop);
    if (import_invitations)
        hooks.import_invitations = import_invitations;
    else
        hooks.import_invitations = [](store::Store& store) -> Status {
            // Only success or the error passes on, since the hook answers a plain status; the
            // import's own value is dropped.
            auto imported = calendar::import_invitations(store);
            if (!imported) return std::move(imported).error();
            return {};
        };
    // True asks for the throttled search, unlike the call after a finished run in
    // sync_account_now, which passes false.
    if (proposal_search)
        hooks.reporter.after_announcement = [this, app] { proposal_search(app, true); };
    const sync::SyncServices services{state.store(), app.runtime().blocking_executor()};
    co_return co_await sync::sync_mailbox(services, app.events(), account_id, hooks);
}

const AccountSyncServices& account_sync_services(const shell::AppHandle& app) {
    // A registered set is returned as it stands, not merged with the real one, so a proposal
    // search it leaves empty stays off.
    if (const auto* registered = app.managed().find<AccountSyncServices>()) return *registered;
    static const AccountSyncServices real{.proposal_search = models::proposals_auto_enabled};
    return real;
}

}  // namespace vrk::accounts
