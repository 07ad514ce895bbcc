// Sending a mailbox's own new events (made here or from accepted proposals) to
// its CalDAV calendar, so that they show on the user's other devices. Uploads
// only create resources; changes of a server copy come back through the sync,
// and answers to invitations are app/invitations/calendar_answer.hpp's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <string>

#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "core/error/result.hpp"

namespace vrk::calendar {

// An event is sent while it ends after now minus this: one that is just over
// may still be looked up on another device the same day.
inline constexpr std::int64_t kUploadBackSeconds = 86'400;
// ... and starts before now plus this: a year and a day of planning ahead.
inline constexpr std::int64_t kUploadAheadSeconds = 31'622'400;

// Uploads every event of the mailbox that is its own ("vorna-…" or
// "proposal-…"), not hidden, not cancelled, not declined by the user, not yet
// on a server and within the window above, into the link's default calendar
// as a creation (If-None-Match "*"), and stores each accepted upload's href,
// entity tag and calendar. A mailbox without a usable link or without a
// default calendar sends nothing. One event's failed upload is only logged
// ("календарь: встреча <uid> не записана в календарь <address>: <error>") and
// tried again on the next call. Fails with the link's, the listing's, the
// account's or a reference store's error; what was uploaded before stays.
// The clock is the sending services'.
boost::asio::awaitable<Status> push_event_to_caldav(const shell::AppHandle& app, shell::AppState& state,
                                                    std::string account_id);

// The upload above for every mailbox with a CalDAV link, one after another in
// the store's order of the links; a failure is the upload's own to log and
// goes no further, and links that cannot be listed mean none.
boost::asio::awaitable<void> push_events_of_every_link(const shell::AppHandle& app, shell::AppState& state);

}  // namespace vrk::calendar
