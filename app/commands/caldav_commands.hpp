// The front-end commands that make, tune, synchronise and remove a mailbox's
// CalDAV link: connect, switch a calendar, sync every link now, disconnect.
// Listing the links is event_commands'; discovery and sync are
// calendar_discovery.hpp's and app/calendar/caldav_sync.hpp's.
#pragma once

#include "app/commands/command_table.hpp"

namespace vrk::commands {

void register_caldav_commands(CommandTable& table);

}  // namespace vrk::commands
