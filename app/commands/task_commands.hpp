// The task board's commands: the list, saving a task (tied to its letter when
// it is made from one), moving it, ticking it off, recording a shown reminder
// and deleting it into the trash. Each body calls core/proposals; none emits
// an event, since the board asks again after each of its own changes.
#pragma once

#include "app/commands/command_table.hpp"

namespace vrk::commands {

void register_task_commands(CommandTable& table);

}  // namespace vrk::commands
