// The problem report's command: the front end's report dialog sends the user's
// comment and whether the report is about the previous run's crash.
#pragma once

#include "app/commands/command_table.hpp"

namespace vrk::commands {

void register_report_commands(CommandTable& table);

}  // namespace vrk::commands
