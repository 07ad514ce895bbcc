// The normalised subject by which the mail store groups letters into threads:
// reply and forward prefixes of several languages taken off, case and spacing
// folded. It says nothing of how threads are keyed beyond the subject.
#pragma once

#include <string>
#include <string_view>

namespace vrk::mail {

// "RE: Fwd:  Тема" → "тема". Prefixes are taken off in rounds until a round
// changes nothing; a counter such as "re[2]:" goes with its prefix.
std::string strip_reply_prefixes(std::string_view subject);

}  // namespace vrk::mail
