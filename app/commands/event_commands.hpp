// The calendar event commands: the meetings a letter brought, the user's
// meetings of a time, one meeting and its files, the answer to an invitation,
// snoozing or muting a reminder, a personal event, a new meeting, deleting and cancelling a meeting, the CalDAV
// links and the calendar view's refresh. Each body calls one operation of
// core/calendar, app/calendar or app/invitations.
#pragma once

#include "app/commands/command_table.hpp"

namespace vrk::commands {

void register_event_commands(CommandTable& table);

}  // namespace vrk::commands
