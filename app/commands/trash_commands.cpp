#include "app/commands/trash_commands.hpp"

#include <optional>
#include <vector>

#include "app/calendar/event_upload.hpp"
#include "app/shell/app_state.hpp"
#include "app/shell/store_jobs.hpp"
#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"
#include "core/trash/trash_items.hpp"
#include "core/trash/trash_restore.hpp"

namespace vrk::commands {
namespace {

// The plain bodies run as jobs on the blocking pool; the restore talks to the
// calendar server and runs its store work as a job of its own.

Result<std::vector<trash::TrashItem>> trash_list(shell::AppState& state) { return trash::list_trash(state.store()); }

// No id (or null) empties the whole trash.
Status trash_forget(shell::AppState& state, std::optional<std::int64_t> id) {
    return trash::delete_trash(state.store(), id);
}

// A restored task or minutes can bring proposals back into view. A restored
// event of a mailbox goes to its calendar again (after the store let go, so a
// slow server holds up only this answer); an upload that fails leaves it local.
boost::asio::awaitable<Result<trash::TrashItem>> trash_restore(shell::AppHandle app, shell::AppState& state,
                                                               std::int64_t id) {
    auto item = co_await shell::with_store(app.runtime(), state,
                                           [id](store::Store& store) { return trash::restore_from_trash(store, id); });
    if (!item) co_return std::move(item).error();
    if (item->kind == "event" && !item->account_id.empty())
        (void)co_await calendar::push_event_to_caldav(app, state, item->account_id);
    (void)events::emit_unit_event(app.events(), events::names::kProposalsUpdated);
    co_return item;
}

}  // namespace

void register_trash_commands(CommandTable& table) {
    table.async<"trash_list">(trash_list);
    table.async<"trash_forget", "id">(trash_forget);
    table.async<"trash_restore", "id">(trash_restore);
}

}  // namespace vrk::commands
