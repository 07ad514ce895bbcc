// The version of this release, as the run and crash markers and the problem
// report record it.
#pragma once

#include <string_view>

namespace vrk::shell {

inline constexpr std::string_view kAppVersion = "0.82.3";

}  // namespace vrk::shell
