// The send-later queue as the queue view shows it: each letter's state with its
// recipients, subject and the start of its text, read from the stored letter.
// The queue itself, its states and claims, is send_later.hpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/mail/outgoing/send_later.hpp"

namespace vrk::json {
class Writer;
}

namespace vrk::mail {

// Characters (code points) of the letter's text shown under its subject.
inline constexpr std::size_t kScheduledSnippetChars = 140;

struct ScheduledItem {
    std::int64_t id = 0;
    std::string account_id;
    std::int64_t send_at = 0;
    std::string status;
    std::optional<std::string> error;
    std::string to;
    std::string subject;
    std::string snippet;  // the first 140 characters of the text, nothing trimmed
    bool operator==(const ScheduledItem&) const = default;
};

// {"id","accountId","sendAt","status","error","to","subject","snippet"}
void write_json(json::Writer& w, const ScheduledItem& item);

// A stored letter that does not read as a letter is shown with an empty
// recipient, subject and text, so one damaged row never hides the queue.
ScheduledItem scheduled_item(const ScheduledLetter& letter);

}  // namespace vrk::mail
