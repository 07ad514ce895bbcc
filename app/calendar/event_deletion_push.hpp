// Sending the deletions of a mailbox's own events to its CalDAV calendar, so
// that a meeting removed here leaves the user's other devices too. Which
// deletions are pending is core/calendar/event_deletion.hpp's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <string>
#include <vector>

#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "core/error/result.hpp"

namespace vrk::calendar {

// Deletes the mailbox's pending deletions (the newest first, a bounded number
// per call) on its calendar server and clears each one the server took; a
// deletion refused on its entity tag is sent once more without one. A copy
// not at its stored href (or never stored) is searched by UID in every
// calendar of the link, then in the two days around its start, and each copy
// found is deleted; a search that finds nothing clears the deletion too.
// Answers the texts of the deletions that failed (they stay pending for the
// next call); nothing to do, or a mailbox without a usable link, answers
// none. Fails with the link's or the store's error.
boost::asio::awaitable<Result<std::vector<std::string>>> push_pending_deletions_to_caldav(
    const shell::AppHandle& app, shell::AppState& state, std::string account_id);

}  // namespace vrk::calendar
