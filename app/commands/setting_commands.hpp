// Plain access of the page to the settings table: one text value per key,
// read or written as sent, with no list of allowed keys and no side effect.
#pragma once

#include "app/commands/command_table.hpp"

namespace vrk::commands {

void register_setting_commands(CommandTable& table);

}  // namespace vrk::commands
