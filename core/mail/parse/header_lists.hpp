// The message identifiers of a letter's In-Reply-To and References headers as a
// list, for threading, and the Message-ID of a raw source read without parsing
// the letter. Only reading: writing these headers is the MIME builder's.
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

// The Message-ID of a raw source as the letter parser stores it (the last id of
// the last Message-ID header, without brackets), read from the header block
// alone, so that a source of many megabytes is not parsed to learn it. None
// when the header is absent or blank.
std::optional<std::string> source_message_id(std::string_view raw);

}  // namespace vrk::mail
