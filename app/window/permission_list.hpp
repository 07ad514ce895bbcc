// Which of the shell's own commands ("plugin:<module>|<command>") the page of
// the main window may call, and the link patterns the opener accepts. The
// application's own commands are not on this list; the bridge admits them
// only from the page's own top frame.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vrk::window {

// The full names of the admitted shell commands, sorted.
std::span<const std::string_view> admitted_shell_commands();

bool is_shell_command(std::string_view name);
bool shell_command_admitted(std::string_view name);

// The refusal of a shell command that is not admitted.
std::string not_allowed_text(std::string_view name);

// Whether the opener may open this address: "mailto:*", "tel:*", "http://*", "https://*".
bool opener_url_admitted(std::string_view url);

}  // namespace vrk::window
