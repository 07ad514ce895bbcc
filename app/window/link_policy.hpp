// Where the window may go: the top frame stays on the page's own origin; web,
// mail and telephone links the user follows open in the system's programs;
// frames may show the web addresses the page's policy admits. Anything else
// (file addresses, unknown schemes) is refused.
#pragma once

#include <string_view>

#include "platform/window/desktop_window.hpp"

namespace vrk::window {

platform::NavigationDecision decide_navigation(std::string_view uri, platform::NavigationKind kind);

// The links the system may open for the page: http, https, mailto, tel.
bool opens_outside(std::string_view uri);

}  // namespace vrk::window
