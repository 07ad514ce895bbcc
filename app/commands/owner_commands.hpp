// The owner command: who the user is, for the settings' owner card and the
// sender choice of the writing views. The other people commands are not here.
#pragma once

#include "app/commands/command_table.hpp"

namespace vrk::commands {

void register_owner_commands(CommandTable& table);

}  // namespace vrk::commands
