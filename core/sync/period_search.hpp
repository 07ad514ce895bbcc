// The two searches a folder synchronisation makes besides the listing: the
// letters of the last N days (Gmail's mailboxes are synchronised for a year
// only) and the letters the server marks as read. Each runs under a step
// deadline of its own; the folder must already be selected.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "core/error/result.hpp"
#include "core/mail/imap/session.hpp"
#include "core/mail/imap/timed_step.hpp"

namespace vrk::sync {

// The UTC calendar date `days` days before `now_utc` (Unix seconds) in the
// form IMAP's SINCE wants: "05-Mar-2026" (English month, whatever the locale).
std::string since_date(std::int64_t now_utc, std::uint32_t days);

// UID SEARCH SINCE <date> under the step "список писем за период" of 120 s.
boost::asio::awaitable<Result<std::vector<std::uint32_t>>> search_period(mail::ImapSession& session,
                                                                         std::int64_t now_utc,
                                                                         std::uint32_t days,
                                                                         mail::ImapPace pace = {});

// UID SEARCH SEEN under the step "отметки «прочитано»" of 120 s.
boost::asio::awaitable<Result<std::vector<std::uint32_t>>> search_seen(mail::ImapSession& session,
                                                                       mail::ImapPace pace = {});

}  // namespace vrk::sync
