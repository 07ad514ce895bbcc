// The back end's single entry for the front end's calls: finds the command by
// its exact name and hands it the whole call. It checks no permission, writes
// no log line and keeps no state; a name it does not know stays with the shell,
// which answers it with its own error.
#pragma once

#include "app/commands/call.hpp"
#include "app/commands/command_table.hpp"

namespace vrk::commands {

// True when the name is in the table: the call has been taken over (and, for a
// synchronous command, answered). False otherwise: `call` is left untouched.
bool dispatch_command(const CommandTable& table, CommandCall& call);

// What every shell does with a call: hands it to the dispatcher and answers a
// name that is not in the table with "Command <name> not found".
void serve_call(const CommandTable& table, CommandCall call);

// The answer of a command whose body failed with a fault (an exception).
std::string command_fault_text(std::string_view command);

}  // namespace vrk::commands
