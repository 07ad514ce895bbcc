// The commands that send a letter: one just written, and one of the
// send-later queue at once. The bodies call app/letters/letter_sending.
#pragma once

#include "app/commands/command_table.hpp"

namespace vrk::commands {

void register_sending_commands(CommandTable& table);

}  // namespace vrk::commands
