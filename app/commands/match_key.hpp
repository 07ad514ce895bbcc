// The key under which two texts compare equal regardless of letter case,
// spacing and punctuation (task and proposal titles).
#pragma once

#include <string>
#include <string_view>

namespace vrk::commands {

// Lower-cased by the Unicode rules (a final capital sigma becomes "ς"), keeping
// only letters and digits of any script.
std::string text_match_key(std::string_view text);

}  // namespace vrk::commands
