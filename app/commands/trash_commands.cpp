#include "app/commands/trash_commands.hpp"

#include <optional>
#include <vector>

#include "app/shell/app_state.hpp"
#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"
#include "core/trash/trash_items.hpp"
#include "core/trash/trash_restore.hpp"

namespace vrk::commands {
namespace {

// The bodies are plain functions: the table runs each as a job on the blocking pool.

Result<std::vector<trash::TrashItem>> trash_list(shell::AppState& state) { return trash::list_trash(state.store()); }

// No id (or null) empties the whole trash.
Status trash_forget(shell::AppState& state, std::optional<std::int64_t> id) {
    return trash::delete_trash(state.store(), id);
}

// A restored task or minutes can bring proposals back into view.
Result<trash::TrashItem> trash_restore(shell::AppHandle& app, shell::AppState& state, std::int64_t id) {
    VRK_TRY_ASSIGN(auto item, trash::restore_from_trash(state.store(), id));
    (void)events::emit_unit_event(app.events(), events::names::kProposalsUpdated);
    return item;
}

}  // namespace

void register_trash_commands(CommandTable& table) {
    table.async<"trash_list">(trash_list);
    table.async<"trash_forget", "id">(trash_forget);
    table.async<"trash_restore", "id">(trash_restore);
}

}  // namespace vrk::commands
