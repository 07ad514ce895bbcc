// An event of the user's own, without invitees: stored in one mailbox's
// calendar and sent on to its CalDAV server. Meetings with attendees and
// their letters are not this file's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "core/calendar/event.hpp"
#include "core/error/result.hpp"
#include "core/mail/accounts/accounts_list.hpp"

namespace vrk::calendar {

// An event lasts at least this long, whatever end it was given.
inline constexpr std::int64_t kShortestEventSeconds = 900;

// The first real mailbox, else the first demo one; "авторизация: нет ящика
// для встречи" without any.
Result<mail::AccountSummary> personal_event_mailbox(const std::vector<mail::AccountSummary>& accounts);

// The event as stored: the account as organiser, no attendees, the people met
// ("with", trimmed) only in the description.
Event personal_event(const mail::AccountSummary& account, std::string title, std::int64_t start,
                     std::int64_t end, std::string_view with, std::int64_t now_ms);

// Stores the event, tries the mailbox's upload (whose failure leaves the event
// for the next one) and tells the page to reload; answers the uid.
boost::asio::awaitable<Result<std::string>> create_personal_event(const shell::AppHandle& app,
                                                                  shell::AppState& state, std::string title,
                                                                  std::int64_t start, std::int64_t end,
                                                                  std::string with);

}  // namespace vrk::calendar
