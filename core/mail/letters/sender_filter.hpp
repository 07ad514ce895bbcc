// The sender filter of the assistant's mail search: the letters its search
// found, narrowed to those whose sender name or address holds a piece of text.
// The letter list's own "sender" key wants the whole address; this one takes
// any part of either, as a person would type it in a question.
#pragma once

#include <vector>

#include "core/json/strict_parse.hpp"
#include "core/mail/letters/message_summary.hpp"

namespace vrk::mail {

// `from` is the tool's "from" argument as it came (null when missing); anything
// but a string with something besides white space passes every letter. The text
// is trimmed and lower-cased and then looked for, spaces inside it included, in
// the lower-cased name and failing that in the lower-cased address. The letters
// that pass keep their order.
std::vector<MessageSummary> search_mail_sender_filter(const json::Value& from, std::vector<MessageSummary> letters);

}  // namespace vrk::mail
