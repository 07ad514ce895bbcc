// One event resource on a CalDAV server: where a new one goes, reading it with
// its entity tag, writing it under a condition (created only when absent,
// replaced only when unchanged) and deleting it. Discovery and listing requests are
// caldav_requests.hpp; what the text says is core/calendar/ics.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <string>
#include <string_view>

#include "core/calendar/caldav/dav_client.hpp"
#include "core/error/result.hpp"

namespace vrk::calendar::caldav {

// The calendar href without trailing "/", then "/", the uid with every byte
// other than A–Z, a–z, 0–9, "_" and "-" as "-" (one per character), ".ics".
std::string caldav_event_href(std::string_view calendar_href, std::string_view uid);

struct FetchedEvent {
    std::string text;
    std::string etag;  // without its double quotes; empty when the server sent none usable
};

// GET of the resource with the Authorization header alone. A status outside
// 200–299 is the calendar error "CalDAV GET <href>: <status>" (the href as
// given); a failed exchange the error of http_error_chain_text; an answer whose
// body could not be read a calendar error, so that nothing empty is written back.
boost::asio::awaitable<Result<FetchedEvent>> caldav_get_event(const DavClient& client, std::string href);

// PUT of the text as "text/calendar; charset=utf-8": with If-Match on the etag
// when it is not empty, else If-None-Match "*" (a creation). Answers the new
// entity tag, empty when the server sent none usable. 412 is the calendar
// error "событие изменилось на сервере — синхронизируйте календарь и
// повторите"; any other status outside 200–299 "CalDAV PUT: <status>".
boost::asio::awaitable<Result<std::string>> caldav_put_event(const DavClient& client, std::string href,
                                                             std::string text, std::string etag);

// What a DELETE found: the resource removed, or none at that href (404, 410;
// it may have moved to another calendar, or another device removed it).
enum class DeleteOutcome { deleted, absent };

// DELETE of the resource, with If-Match on the etag when it is not empty. 401
// and 403 are the authorisation error "календарь не дал удалить встречу
// (<status>)"; any other status outside 200–299 "CalDAV DELETE: <status>".
boost::asio::awaitable<Result<DeleteOutcome>> caldav_delete_event(const DavClient& client, std::string href,
                                                                  std::string etag);

}  // namespace vrk::calendar::caldav
