// The organisation commands the settings use: each mailbox's standing with its
// organisation, the same after asking the servers again, the device reset and
// whether reminders can reach the user through the organisation server.
// The bodies call app/org; the organisation's other requests are not here.
#pragma once

#include "app/commands/command_table.hpp"

namespace vrk::commands {

void register_org_commands(CommandTable& table);

}  // namespace vrk::commands
