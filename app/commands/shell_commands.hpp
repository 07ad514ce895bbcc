// The application shell's own commands: restart, the crash markers, the small
// synchronous readers of settings and state, staged file chunks and opening
// links. Each body reads its arguments, calls one routine and answers.
#pragma once

#include "app/commands/command_table.hpp"

namespace vrk::commands {

void register_shell_commands(CommandTable& table);

}  // namespace vrk::commands
