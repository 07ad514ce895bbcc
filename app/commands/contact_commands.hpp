// The contact commands: the people search of the address fields and pickers,
// and the rebuild of the contact figures from the stored letters. The owner
// command is owner_commands.hpp.
#pragma once

#include "app/commands/command_table.hpp"

namespace vrk::commands {

void register_contact_commands(CommandTable& table);

}  // namespace vrk::commands
