// The people-list and VIP commands: a person's rule and the addresses of all
// VIP persons, the dossier list, its count and counters, the name look-up for
// address pickers, the suggested correspondents and the address for a typed
// name. Person cards, dossier membership and contacts are registered elsewhere.
#pragma once

#include "app/commands/command_table.hpp"

namespace vrk::commands {

void register_person_commands(CommandTable& table);

}  // namespace vrk::commands
