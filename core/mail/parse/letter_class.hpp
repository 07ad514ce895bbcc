// The class of a letter: from a person, a robot's notification, or a mass
// mailing. Newsletters are left out of the letter analysis and the reply
// tracking. Substring tests on lower-cased text; the address test for bulk
// senders used by the reply tracking and search lives in core/mail/bulk_sender.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vrk::mail {

inline constexpr std::string_view kClassPerson = "person";
inline constexpr std::string_view kClassNotification = "notification";
inline constexpr std::string_view kClassNewsletter = "newsletter";

// The header facts of a letter's top-level header block that mark robot and
// mass mail; read by the letter parser.
struct BulkMarkers {
    std::optional<std::string> precedence;      // the Precedence value, trimmed
    std::optional<std::string> auto_submitted;  // the Auto-Submitted value, trimmed
    bool has_list_unsubscribe = false;
    bool has_list_id = false;
};

// The class of a freshly parsed letter: its list and robot headers decide
// first, then classify_letter.
std::string_view classify_with_headers(const BulkMarkers& markers, std::string_view from_addr,
                                       std::string_view from_name, std::string_view subject,
                                       std::string_view body_text, std::optional<std::string_view> body_html);

// The class from sender, subject and bodies alone (letters without headers at hand).
std::string_view classify_letter(std::string_view from_addr, std::string_view from_name, std::string_view subject,
                                 std::string_view body_text, std::optional<std::string_view> body_html);

// Whether the address or the display name marks a service sender (no-reply
// addresses, trackers, calendars).
bool is_service_sender(std::string_view address, std::string_view display_name);

// Whether at least two different digest words ("рассылк", "дайджест" …) occur.
bool has_digest_words(std::string_view text);

// Whether a text reads as a calendar notice, a task-tracker notice or an
// automatic reply.
bool is_calendar_letter(std::string_view text);

}  // namespace vrk::mail
