// The commands over proposals waiting for the user: the list, accepting one
// (a meeting into the calendar, anything else onto the task board, then the
// mailboxes' new events up to their CalDAV calendars), declining one, setting
// every waiting one aside, proposing from a stored letter by hand, and
// analysing a letter's thread into proposals with the model. Each body calls
// core/proposals (the analysis app/models, the upload app/calendar) and
// announces a change with "proposals-updated".
#pragma once

#include "app/commands/command_table.hpp"

namespace vrk::commands {

void register_proposal_commands(CommandTable& table);

}  // namespace vrk::commands
