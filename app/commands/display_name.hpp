// When a name found for an address is a real display name, and not the
// address itself, its local part spelled out, or an undecoded header fragment.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vrk::commands {

// The name exactly as given, or nothing when it is blank, holds "@" or "=", or
// matches the address's local part: equal to it, equal with spaces read as
// ".", or equal once spaces are dropped from the name and "-", ".", "_" from
// the local part (letter case aside).
std::optional<std::string> accept_display_name(std::optional<std::string> name, std::string_view address);

}  // namespace vrk::commands
