// The update commands of the desktop application: looking for a new version,
// downloading it for the restart, and the desktop notice about it. The
// restart itself is a shell command.
#pragma once

#include "app/commands/command_table.hpp"

namespace vrk::commands {

void register_update_commands(CommandTable& table);

}  // namespace vrk::commands
