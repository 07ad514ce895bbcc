// The commands over proposals waiting for the user: the list, accepting one
// (a meeting into the calendar, anything else onto the task board), declining
// one, proposing from a stored letter by hand, and analysing a letter's thread
// into proposals with the model. Each body calls core/proposals (the analysis
// app/models) and announces a change with "proposals-updated".
#pragma once

#include "app/commands/command_table.hpp"

namespace vrk::commands {

void register_proposal_commands(CommandTable& table);

}  // namespace vrk::commands
