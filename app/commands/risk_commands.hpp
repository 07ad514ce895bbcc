// The risk commands: the risk map (what runs late, with the register's memory
// of each risk and its figures) and the user's action on one risk. Each body
// decodes its arguments and runs the store jobs of app/store_jobs/risk_map_job
// or one register operation.
#pragma once

#include "app/commands/command_table.hpp"

namespace vrk::commands {

void register_risk_commands(CommandTable& table);

}  // namespace vrk::commands
