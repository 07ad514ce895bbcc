// The checks of Matrix identifiers that arrive from the page or from other
// users before they go into a request path or an event: room ids ("!"),
// event ids ("$") and user ids ("@local:server"). Each answers what is wrong
// in the words callers pass on, or nothing for a valid id.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vrk::chat::matrix {

inline constexpr std::string_view kBadSigil = "leading sigil is incorrect or missing";
inline constexpr std::string_view kBadCharacters = "identifier contains invalid characters";

std::optional<std::string> room_id_fault(std::string_view id);
std::optional<std::string> event_id_fault(std::string_view id);
std::optional<std::string> user_id_fault(std::string_view id);

inline bool is_room_id(std::string_view id) { return !room_id_fault(id); }
inline bool is_event_id(std::string_view id) { return !event_id_fault(id); }
inline bool is_user_id(std::string_view id) { return !user_id_fault(id); }

}  // namespace vrk::chat::matrix
