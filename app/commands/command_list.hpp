// The application's command table: every subsystem's registration, in the
// order of the subsystems. A command whose body is not built yet is absent and
// answers "Command <name> not found", as any unknown name does.
#pragma once

#include "app/commands/command_table.hpp"

namespace vrk::commands {

CommandTable application_commands();

}  // namespace vrk::commands
