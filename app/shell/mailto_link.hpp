// A "mailto:" link handed to the program (by the desktop, as its one command
// line argument) read into the fields of a new letter. The link comes from any
// web page or program: it only ever fills fields the user sees and sends
// himself.
#pragma once

#include <optional>
#include <string_view>

#include "app/shell/app_state.hpp"

namespace vrk::shell {

// The link's fields, or nothing when it does not begin with "mailto:" (any
// case). The part before "?" and every "to" value are the recipients, joined
// by ", " after splitting at commas and semicolons; "cc" and "bcc" alike;
// "subject" and "body" are taken as they are, the body's CR LF as LF. Percent
// escapes are decoded, "+" stays a plus sign, and a "%" without two hex digits
// stays as it is.
std::optional<MailtoLink> read_mailto_link(std::string_view link);

}  // namespace vrk::shell
