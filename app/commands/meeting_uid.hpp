// The UID of a meeting the application invites to: one the front end brings
// back is kept only when it is ours ("vorna-…"); otherwise a new one is made
// from the time and the organiser's domain.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vrk::commands {

// Passes a text of 6 to 199 bytes that begins with "vorna-" and holds no white
// space; nothing otherwise.
std::optional<std::string> meeting_uid_accepted(std::optional<std::string> uid);

// The UID when given; else "vorna-" + Unix milliseconds + "@" + the organiser's
// domain (the text after the first "@" up to the next one; "vorna" without one).
std::string meeting_uid_or_new(std::optional<std::string> uid, std::string_view organiser, std::int64_t now_ms);
std::string meeting_uid_or_new(std::optional<std::string> uid, std::string_view organiser);

}  // namespace vrk::commands
