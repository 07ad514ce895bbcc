// Whether a text is a well-formed Matrix user id: "@", a local part, ":" and
// a server name (a host name, an IPv4 address or a bracketed IPv6 address,
// with an optional port). Only the form is checked; whether the user exists
// is the homeserver's business.
#pragma once

#include <string_view>

#include "core/error/result.hpp"

namespace vrk::chat {

// Fails with the chat kind and a text naming the first fault found.
Status check_user_id(std::string_view id);

}  // namespace vrk::chat
