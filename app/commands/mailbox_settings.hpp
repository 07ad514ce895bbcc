// Per-mailbox switches kept in the settings table that the shell's commands
// read. Which screens change them belongs to the mailbox commands.
#pragma once

#include <string_view>

#include "app/shell/app_state.hpp"

namespace vrk::commands {

// Whether the whole history of the mailbox is synchronised: the setting
// "history_all:<account id>" holds exactly "1". No value or a failed read: no.
bool history_all_enabled(const shell::AppState& state, std::string_view account_id);

}  // namespace vrk::commands
