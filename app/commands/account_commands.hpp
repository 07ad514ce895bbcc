// The mail account commands: the user's requests about a mailbox as a whole.
// Each body reads its arguments, calls one routine of app/accounts and answers.
#pragma once

#include "app/commands/command_table.hpp"

namespace vrk::commands {

void register_account_commands(CommandTable& table);

}  // namespace vrk::commands
