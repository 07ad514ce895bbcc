/*
 * Reads the per-mailbox history switch that history_all_set writes.
 */
#include "app/commands/mailbox_settings.hpp"

#include <string>

namespace vrk::commands {

bool history_all_enabled(const shell::AppState& state, std::string_view account_id) {
    auto value = state.store().get_setting("history_all:" + std::string(account_id));
    // The order matters: the read succeeded, a value exists, and only then is its text compared.
    return value && *value && **value == "1";
}

}  // namespace vrk::commands
