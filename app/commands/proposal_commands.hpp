// The commands over proposals waiting for the user: the list, accepting one
// (a meeting into the calendar, anything else onto the task board), declining
// one, and proposing from a stored letter by hand. Each body calls
// core/proposals and announces a change with "proposals-updated".
#pragma once

#include "app/commands/command_table.hpp"

namespace vrk::commands {

void register_proposal_commands(CommandTable& table);

}  // namespace vrk::commands
