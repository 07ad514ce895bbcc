// The commands that move letters between folders and take a move back within
// its window. The bodies call app/letters/letter_moves.
#pragma once

#include "app/commands/command_table.hpp"

namespace vrk::commands {

void register_move_commands(CommandTable& table);

}  // namespace vrk::commands
