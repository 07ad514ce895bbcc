// Where the window may go. Pages of the application's own origin are shown in
// any frame; web, mail and telephone links the user follows or asks a new
// window for open in the system's programs; a form sent anywhere else is
// refused, never handed on; frames may show the web pages the page's policy
// admits. Anything else (file addresses, unknown schemes) is refused. The top
// frame itself is held to the origin by the window (`top_origin`), since a
// navigation does not say which frame it is for.
#pragma once

#include <string_view>

#include "platform/window/desktop_window.hpp"

namespace vrk::window {

platform::NavigationDecision decide_navigation(std::string_view uri, platform::NavigationKind kind);

// The links the system may open for the page: http, https, mailto, tel.
bool opens_outside(std::string_view uri);

}  // namespace vrk::window
