#include "app/commands/setting_commands.hpp"

#include <optional>
#include <string>

#include "app/shell/app_state.hpp"

namespace vrk::commands {
namespace {

// Plain functions: the table runs each as a job on the blocking pool.

// A key never written answers null, not an empty text.
Result<std::optional<std::string>> get_setting(shell::AppState& state, std::string key) {
    return state.store().get_setting(key);
}

Status set_setting(shell::AppState& state, std::string key, std::string value) {
    return state.store().set_setting(key, value);
}

}  // namespace

void register_setting_commands(CommandTable& table) {
    table.async<"get_setting", "key">(get_setting);
    table.async<"set_setting", "key", "value">(set_setting);
}

}  // namespace vrk::commands
