// The commands that move letters between folders, take a move back within
// its window, and empty the trash. The bodies call app/letters.
#pragma once

#include "app/commands/command_table.hpp"

namespace vrk::commands {

void register_move_commands(CommandTable& table);

}  // namespace vrk::commands
