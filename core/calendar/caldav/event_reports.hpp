// Reading a calendar's events from its CalDAV server: the calendar-query
// REPORT over a time range (series expanded by the server), its multistatus
// answer read into items, and a long window fetched in bounded chunks with
// passing failures tried again. Merging the items into the store is
// core/calendar/server_events.hpp's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/calendar/caldav/dav_client.hpp"
#include "core/calendar/server_events.hpp"
#include "core/error/result.hpp"

namespace vrk::calendar::caldav {

// One REPORT answer stays bounded even for a busy calendar.
inline constexpr std::int64_t kFetchChunkSeconds = 5'356'800;  // 62 days
// A chunk that failed in passing is sent again this many times at most.
inline constexpr int kFetchRetries = 2;

// The items of a multistatus answer in document order: href, entity tag
// without its quotes (empty when absent) and calendar data.
std::vector<ServerItem> parse_event_responses(std::string_view multistatus);

// The events of the calendar that meet [from, to), each series expanded over
// that range by the server, in the order of the answer. Fails with the
// request's calendar or authorisation error.
boost::asio::awaitable<Result<std::vector<ServerItem>>> caldav_report_range(const DavClient& client,
                                                                            std::string calendar_href,
                                                                            std::int64_t from, std::int64_t to);

// The resources of the calendar whose event has that UID, found by a
// calendar-query REPORT filtered on the UID. Fails as caldav_report_range.
boost::asio::awaitable<Result<std::vector<ServerItem>>> caldav_report_uid(const DavClient& client,
                                                                          std::string calendar_href,
                                                                          std::string_view uid);

// The items whose calendar data has a UID line with exactly that value (the
// text unfolded, the name in any case, the value trimmed), each href once. A
// server may ignore the UID filter or expand a series into several answers.
std::vector<ServerItem> items_with_uid(std::vector<ServerItem> items, std::string_view uid);

// The whole window, chunk by chunk; an item that two chunks return (an event
// across their boundary) is kept once. A chunk whose failure is passing
// (caldav_error_is_transient) is sent again after 2 s, then 4 s, on the
// client's clock; any other failure, or a third passing one, is the answer.
boost::asio::awaitable<Result<std::vector<ServerItem>>> caldav_fetch_window(const DavClient& client,
                                                                            std::string calendar_href,
                                                                            std::int64_t from, std::int64_t to);

// Whether a calendar failure will likely pass by itself (a time-out, a lost
// connection, a busy or overloaded server), judged by its shown text.
bool caldav_error_is_transient(std::string_view error_text);

}  // namespace vrk::calendar::caldav
