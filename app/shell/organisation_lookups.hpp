// Small lookups other parts of the shell ask of the application state: the
// support address to show and the detail level of shared busy times.
#pragma once

#include <string>

#include "app/shell/app_state.hpp"

namespace vrk::shell {

// Used when neither an organisation nor the environment names a support address.
inline constexpr const char* kBuiltInSupportAddress = "support@ostrel.ru";

// The support address of the first organisation entry whose address holds "@";
// else SUPPORT_EMAIL when it is valid UTF-8 with "@"; else the built-in one.
std::string org_support_address(const AppState& state);

// "busy" when the setting "busy_detail" holds exactly "busy"; "titles" for any
// other value, no value or a failed read.
std::string busy_detail_mode(const AppState& state);

}  // namespace vrk::shell
