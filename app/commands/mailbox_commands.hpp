// The mailbox commands: a mailbox's name, its removal, the loading of its
// whole history, and its folders with their counts. Each body reads its
// arguments and calls one job or routine below it. Adding mailboxes and the
// account list are the account commands'.
#pragma once

#include "app/commands/command_table.hpp"

namespace vrk::commands {

void register_mailbox_commands(CommandTable& table);

}  // namespace vrk::commands
