// The standard reason phrases of HTTP status codes, for error texts that name
// a server's status ("502 Bad Gateway") whatever the server itself sent: an
// HTTP/2 answer carries no phrase at all.
#pragma once

#include <string>
#include <string_view>

namespace vrk::net {

// The registered phrase of the code, or "<unknown status code>" for a code
// without one.
std::string_view status_reason(long code);

// "502 Bad Gateway": the code and its phrase, as error texts name a status.
std::string status_line(long code);

}  // namespace vrk::net
