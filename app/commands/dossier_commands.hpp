// The commands that decide who is in the dossier and which card an address
// belongs to: adding and removing members, hiding an address from the
// suggestions, the chosen address, and linking, unlinking, uniting and merging
// cards. The card itself and the lists are registered elsewhere.
#pragma once

#include "app/commands/command_table.hpp"

namespace vrk::commands {

void register_dossier_commands(CommandTable& table);

}  // namespace vrk::commands
