/*
 * Answers one command by running the owner job on the state's store; its record or error goes to
 * the caller unchanged.
 */
#include "app/commands/owner_commands.hpp"

#include "app/shell/app_state.hpp"
#include "app/store_jobs/owner_jobs.hpp"

namespace vrk::commands {
namespace {

Result<records::OwnerInfo> owner_info(shell::AppState& state) { return jobs::owner_info_job(state.store()); }

}  // namespace

void register_owner_commands(CommandTable& table) { table.async<"owner_info">(owner_info); }

}  // namespace vrk::commands
