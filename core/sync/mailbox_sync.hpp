// One synchronisation run of one mail account: its inbox and special folders
// in a fast pass (the newest 300 new letters of each) and, when some folder
// had more, a history pass that a newer request may interrupt; then the
// derived data, then the account's shared boxes. Everything is stored as it
// arrives. Keeping two runs of one mailbox apart, and recording the outcome,
// is the caller's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <string>
#include <string_view>

#include "core/error/result.hpp"
#include "core/events/event_sink.hpp"
#include "core/events/sync_progress.hpp"
#include "core/events/sync_progress_reporter.hpp"
#include "core/mail/accounts/accounts_list.hpp"
#include "core/mail/imap/session.hpp"
#include "core/sync/folder_sync_result.hpp"
#include "core/sync/sync_services.hpp"

namespace vrk::sync {

// What the run needs of the application around it.
struct MailboxRunHooks {
    // The account's sign-in, refreshed when its token is due. Never logged.
    std::function<boost::asio::awaitable<Result<mail::ImapAuth>>(const mail::AccountSummary&)>
        fresh_credentials;
    // Whether the user asked for the whole history of this mailbox (Gmail only).
    std::function<bool(std::string_view account_id)> history_all_enabled;
    // Whether a newer synchronisation of this mailbox is waiting.
    events::SyncStopCheck stop;
    // Imports calendar invitations from the stored letters; absent: skipped.
    std::function<Status(store::Store&)> import_invitations;
    // Handed to the run's progress reporter.
    events::SyncReporterHooks reporter;
};

// The run's step deadlines are the services' pace; the whole run is bounded
// by 1,200 of the services' run seconds ("синхронизация не закончилась за 20 минут —
// timeout, повторю"). Answers the letters fetched (shared boxes included),
// newly stored (own folders only), the alerts raised, whether the history gave
// way, and a note for each folder that failed in the history pass and for
// each shared box that failed.
boost::asio::awaitable<Result<FolderSyncResult>> sync_mailbox(const SyncServices& services,
                                                              events::EventSink& events,
                                                              std::string account_id,
                                                              const MailboxRunHooks& hooks);

}  // namespace vrk::sync
