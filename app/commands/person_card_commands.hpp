// The person card's commands: everything the card shows, and storing what the
// user wrote on it. Dossier membership, address binding and the lists are
// registered elsewhere.
#pragma once

#include "app/commands/command_table.hpp"

namespace vrk::commands {

void register_person_card_commands(CommandTable& table);

}  // namespace vrk::commands
