/*
 * Renames and removes mailboxes, switches the loading of their whole history and reports their
 * folders. Removal is the only coroutine: it purges the account, rebuilds what is derived from the
 * remaining letters, and then emits the contact and proposal events. The history switch is stored
 * under the key that history_all_enabled reads, so the key and the value "1" must stay the same in
 * both places.
 */
#include "app/commands/mailbox_commands.hpp"

#include <string>
#include <vector>

#include "app/accounts/account_sync.hpp"
#include "app/accounts/purge_account.hpp"
#include "app/letters/reading_jobs.hpp"
#include "app/shell/app_state.hpp"
#include "app/shell/store_jobs.hpp"
#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"
#include "core/mail/accounts/accounts.hpp"
#include "core/mail/accounts/folder_stat.hpp"
#include "core/mail/contacts/contacts_rebuild.hpp"
#include "core/requisites/requisite_alerts.hpp"
#include "core/text/unicode.hpp"
#include "core/time/unix_time.hpp"

namespace vrk::commands {
namespace {

using boost::asio::awaitable;
using shell::AppHandle;
using shell::AppState;

Status rename_account(AppState& state, std::string account_id, std::string label) {
    // Trimming serves the check only: a label of nothing but spaces is refused, while " Work " is
    // passed on with its spaces.
    if (text::trim(label).empty()) return CoreError::auth("название не может быть пустым");
    return mail::set_account_label(state.store(), account_id, label);
}

// The requisite alerts, then the contacts, from the letters that remain.
Status rebuild_contacts_alerts_job(store::Store& store) {
    // A failure here returns at once, and the contacts are then not rebuilt.
    VRK_TRY(requisites::rebuild_requisite_alerts(store, time::unix_seconds_now()));
    auto rebuilt = mail::rebuild_contacts(store);
    if (!rebuilt) return std::move(rebuilt).error();
    return {};
}

awaitable<Status> remove_account(AppHandle& app, AppState& state, std::string account_id) {
    auto purged = co_await accounts::purge_account(app, account_id);
    // A failed purge ends the command with its own error, before any rebuild or event.
    if (!purged) co_return purged;
    // The account is gone whatever the rebuild does; its failure is not the user's.
    (void)co_await shell::with_store(app.runtime(), state, rebuild_contacts_alerts_job);
    (void)events::emit_unit_event(app.events(), events::names::kContactsUpdated);
    (void)events::emit_unit_event(app.events(), events::names::kProposalsUpdated);
    co_return Status{};
}

Status history_all_set(AppHandle& app, AppState& state, std::string account_id, bool on) {
    // The setting is written before the sync is started, so the sync can already find it on. If
    // the write fails, no sync starts; switching off only stores "0".
    VRK_TRY(state.store().set_setting("history_all:" + account_id, on ? "1" : "0"));
    if (on) accounts::spawn_account_sync(app, account_id);
    return {};
}

Result<std::vector<std::string>> folders(AppState& state, std::string account_id) {
    return letters::folder_roles_job(state.store(), account_id);
}

Result<std::vector<mail::FolderStat>> folder_stats(AppState& state, std::string account_id) {
    VRK_TRY_ASSIGN(auto rows, letters::folder_counts_job(state.store(), account_id));
    // The answer keeps one entry for each counted row, in the order of the rows.
    std::vector<mail::FolderStat> stats;
    stats.reserve(rows.size());
    for (const auto& row : rows) stats.push_back(mail::folder_stat(row));
    return stats;
}

}  // namespace

void register_mailbox_commands(CommandTable& table) {
    table.async<"rename_account", "accountId", "label">(rename_account);
    table.async<"remove_account", "accountId">(remove_account);
    table.async<"history_all_set", "accountId", "on">(history_all_set);
    table.async<"folders", "accountId">(folders);
    table.async<"folder_stats", "accountId">(folder_stats);
}

}  // namespace vrk::commands
