// The letter commands: lists, search, opening a letter or a thread, finding a
// letter by its Message-ID, the important letters, read marks, the VIP
// reminders of a letter and the settling of a requisites alert. Each body
// reads its arguments and calls one job or routine of app/letters.
#pragma once

#include "app/commands/command_table.hpp"

namespace vrk::commands {

void register_letter_commands(CommandTable& table);

}  // namespace vrk::commands
