// The day briefing command: the day of the chosen mailboxes gathered into one
// record for the «Сегодня» view. The gathering is core/briefing's; the body
// only reads the Telegram chats that wait and the clock.
#pragma once

#include "app/commands/command_table.hpp"

namespace vrk::commands {

void register_brief_commands(CommandTable& table);

}  // namespace vrk::commands
