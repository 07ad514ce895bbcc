// The message identifiers of a letter's In-Reply-To and References headers as a
// list, for threading. Only reading: writing these headers is the MIME builder's.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrk::mail {

// The identifiers named in a raw header value, without their angle brackets,
// in order: "<a@x> <b@y>" gives [a@x, b@y]. A value that names none in brackets
// but is not blank counts as one identifier (some senders omit the brackets);
// an absent or blank header gives the empty list.
std::vector<std::string> header_text_list(std::optional<std::string_view> raw_value);

}  // namespace vrk::mail
