// The calendar event commands the mail views and the reminder cards need: the
// meetings a letter brought, the user's other meetings of a time, one meeting,
// the answer to an invitation, and snoozing or muting a meeting's reminder.
// Each body calls one core/calendar operation; the calendar views' own commands
// join this file when they are built.
#pragma once

#include "app/commands/command_table.hpp"

namespace vrk::commands {

void register_event_commands(CommandTable& table);

}  // namespace vrk::commands
