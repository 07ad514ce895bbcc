// The CalDAV requests that discovery sends: the well-known probe and the
// authorised WebDAV request with an XML body, with the user's messages for
// refused passwords and failed statuses. Reading the answers is
// calendar_listing's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "core/calendar/caldav/dav_client.hpp"
#include "core/error/result.hpp"

namespace vrk::calendar::caldav {

// The path that "/.well-known/caldav" redirects to (status 300–399 with a
// printable Location): the path part of an absolute Location, "/" when it has
// none, a relative Location as it stands. Any other outcome, a failure
// included, is nothing. Sent through an HTTP client of its own (on the same
// clock) that follows no redirect and gives up after 15 seconds.
boost::asio::awaitable<std::optional<std::string>> caldav_well_known(const DavClient& client);

// Sends `method` to the resolved href with the headers Authorization, Depth
// and Content-Type "application/xml; charset=utf-8" and the body; follows
// redirects; the whole request within kDavRequestLimit. Status 200–299 gives the answer's text (empty when it could not
// be read). 401 and 403 give the authorisation error with the hint of the
// provider that the base URL names; any other status the calendar error
// "CalDAV <method> <href>: <status>"; a failed exchange the calendar error of
// http_error_chain_text; a method that is no HTTP token "invalid HTTP method".
boost::asio::awaitable<Result<std::string>> caldav_request(const DavClient& client, std::string method,
                                                           std::string href, std::string depth,
                                                           std::string body);

}  // namespace vrk::calendar::caldav
