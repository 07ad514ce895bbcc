// Finding a CalDAV account's calendars on its server: the principal (probing
// the well-known path and the usual roots), the calendar home and the event
// calendars under it. Only PROPFIND requests, one after another; nothing is
// stored here. Choosing the server and keeping the result is the caller's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "core/calendar/caldav/calendar_listing.hpp"
#include "core/calendar/caldav/dav_client.hpp"
#include "core/error/result.hpp"

namespace vrk::calendar::caldav {

// The event calendars of the account, never an empty list: a server without
// one is the not-found error "календари на сервере". A refused password ends
// the search at once; a principal probe that fails otherwise is passed over,
// and without any principal the server root stands in for it, except on a
// Yandex server, where the last failed probe is the answer.
boost::asio::awaitable<Result<std::vector<DavCalendar>>> discover_calendars(const DavClient& client);

// The password as the CalDAV server gets it: every Unicode white-space
// character removed, wherever it stands (app passwords are shown in groups).
std::string caldav_password(std::string_view typed);

}  // namespace vrk::calendar::caldav
