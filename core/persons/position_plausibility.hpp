// Whether a text picked up from letters or cards can stand as a person's job
// title or as an organisation name; guards the position line against header
// fragments, addresses and names. Where the texts come from is the caller's.
#pragma once

#include <string_view>

namespace vrk::persons {

// 2 to 40 characters, no ":" or "@", not "http", no header word ("тема",
// "subject", "from" …), at least half letters, and not a person's name.
bool is_plausible_role(std::string_view text);

// 2 to 60 characters, no "@", and a text with "." must also hold a space (a
// bare domain is no organisation).
bool is_plausible_org(std::string_view text);

}  // namespace vrk::persons
