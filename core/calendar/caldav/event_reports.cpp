// Chunks and retries run one after another: a calendar server is one account's
// and is never sent two requests of a sync at once.
#include "core/calendar/caldav/event_reports.hpp"

#include <algorithm>
#include <array>
#include <chrono>

#include "core/calendar/caldav/caldav_requests.hpp"
#include "core/calendar/caldav/dav_xml.hpp"
#include "core/calendar/ics/content_lines.hpp"
#include "core/calendar/ics/reply_ics.hpp"
#include "core/text/xml_entities.hpp"
#include "core/text/unicode.hpp"

namespace vrk::calendar::caldav {
namespace {

// Matched against lower-cased error text, so each marker must be lower-case itself. The first two
// are parts of the messages that http_error_chain_text writes; the numbers are meant for the
// status in caldav_request's error.
constexpr std::array<std::string_view, 14> kPassingMarkers = {
    "не ответил вовремя", "нет соединения", "timed out", "timeout", "connection", "reset", "dns", "tls", "eof",
    "error sending request", "503", "502", "504", "429"};

std::string calendar_query(std::int64_t from, std::int64_t to) {
    // The range is used twice: the time-range filter selects the events that touch it, and expand
    // has the server turn recurring ones into their single occurrences within it.
    const std::string range = "start=\"" + ical_utc_stamp(from) + "\" end=\"" + ical_utc_stamp(to) + "\"";
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<c:calendar-query xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\">"
           "<d:prop><d:getetag/><c:calendar-data><c:expand " +
           range +
           "/></c:calendar-data></d:prop>"
           "<c:filter><c:comp-filter name=\"VCALENDAR\"><c:comp-filter name=\"VEVENT\"><c:time-range " +
           range + "/></c:comp-filter></c:comp-filter></c:filter></c:calendar-query>";
}

// Has no expand, so a recurring event comes with its rule and not as occurrences. The text-match
// of CalDAV also accepts a UID that merely contains the text, which is why items_with_uid compares
// again.
std::string uid_query(std::string_view uid) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<c:calendar-query xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\">"
           "<d:prop><d:getetag/><c:calendar-data/></d:prop>"
           "<c:filter><c:comp-filter name=\"VCALENDAR\"><c:comp-filter name=\"VEVENT\">"
           "<c:prop-filter name=\"UID\"><c:text-match collation=\"i;octet\">" +
           text::xml_escape(uid) +
           "</c:text-match></c:prop-filter></c:comp-filter></c:comp-filter></c:filter></c:calendar-query>";
}

bool has_uid_line(std::string_view data, std::string_view uid) {
    // Long lines are folded in calendar data; unfolded first, a UID spread over two lines can be
    // compared whole.
    for (const std::string& line : unfold_lines(data)) {
        // "UID;" covers a property with parameters: in "UID;X=1:abc" the colon is at 7 and the
        // value is "abc".
        if (line.size() < 4 || (upper_keyword(line.substr(0, 4)) != "UID:" && upper_keyword(line.substr(0, 4)) != "UID;"))
            continue;
        const auto colon = line.find(':');
        if (text::trim(std::string_view(line).substr(colon + 1)) == uid) return true;
    }
    return false;
}

std::string unquoted(std::string_view tag) {
    while (!tag.empty() && tag.front() == '"') tag.remove_prefix(1);
    while (!tag.empty() && tag.back() == '"') tag.remove_suffix(1);
    return std::string(tag);
}

}  // namespace

std::vector<ServerItem> parse_event_responses(std::string_view multistatus) {
    std::vector<ServerItem> items;
    // A block without an etag or calendar data is kept with empty strings, so callers have to
    // expect items with empty data.
    for (auto& block : dav_response_blocks(multistatus))
        items.push_back({std::move(block.href), unquoted(xml_tag_text(block.text, "getetag").value_or("")),
                         xml_tag_text(block.text, "calendar-data").value_or("")});
    return items;
}

boost::asio::awaitable<Result<std::vector<ServerItem>>> caldav_report_range(const DavClient& client,
                                                                            std::string calendar_href,
                                                                            std::int64_t from, std::int64_t to) {
    auto answer = co_await caldav_request(client, "REPORT", std::move(calendar_href), "1", calendar_query(from, to));
    if (!answer) co_return std::move(answer).error();
    co_return parse_event_responses(*answer);
}

boost::asio::awaitable<Result<std::vector<ServerItem>>> caldav_report_uid(const DavClient& client,
                                                                          std::string calendar_href,
                                                                          std::string_view uid) {
    auto answer = co_await caldav_request(client, "REPORT", std::move(calendar_href), "1", uid_query(uid));
    if (!answer) co_return std::move(answer).error();
    co_return parse_event_responses(*answer);
}

std::vector<ServerItem> items_with_uid(std::vector<ServerItem> items, std::string_view uid) {
    std::vector<ServerItem> kept;
    for (auto& item : items) {
        if (!has_uid_line(item.data, uid)) continue;
        // One href is one resource here, so the first copy wins. Items with empty data have
        // already dropped out for want of a UID line.
        if (std::any_of(kept.begin(), kept.end(), [&](const ServerItem& k) { return k.href == item.href; })) continue;
        kept.push_back(std::move(item));
    }
    return kept;
}

// Fetches the window piece by piece, so no single request covers more than kFetchChunkSeconds. A
// chunk that fails for good ends the whole fetch with its error and the items gathered so far are
// discarded: the caller gets the full window or none of it. An empty or reversed window gives an
// empty list without a request.
boost::asio::awaitable<Result<std::vector<ServerItem>>> caldav_fetch_window(const DavClient& client,
                                                                            std::string calendar_href,
                                                                            std::int64_t from, std::int64_t to) {
    std::vector<ServerItem> items;
    for (std::int64_t start = from; start < to;) {
        // The last chunk is cut at "to": a window of two and a half chunks takes three requests.
        // Each end is the next start, so no gap opens between them.
        const std::int64_t end = std::min(to, start + kFetchChunkSeconds);
        for (int attempt = 0;; ++attempt) {
            auto chunk = co_await caldav_report_range(client, calendar_href, start, end);
            if (chunk) {
                for (auto& item : *chunk)
                    if (std::find_if(items.begin(), items.end(), [&](const ServerItem& kept) {
                            // Both must match. An event across a chunk border comes twice with the
                            // same data and is kept once, while a recurring event has one href but
                            // other occurrences in each chunk, and those must all stay.
                            return kept.href == item.href && kept.data == item.data;
                        }) == items.end())
                        items.push_back(std::move(item));
                break;
            }
            // Attempts count from 0, so a chunk is sent at most kFetchRetries + 1 times. An error
            // that is not passing, such as a refused password, is returned at once.
            if (attempt >= kFetchRetries || !caldav_error_is_transient(chunk.error().text()))
                co_return std::move(chunk).error();
            // The pause grows by two seconds a time: 2 after the first failure, 4 after the
            // second. It runs on the client's clock, not on the system's directly.
            co_await client.http->options().clock->sleep(std::chrono::seconds(2 + 2 * attempt));
        }
        start = end;
    }
    co_return items;
}

bool caldav_error_is_transient(std::string_view error_text) {
    const std::string lowered = text::to_lower(error_text);
    return std::any_of(kPassingMarkers.begin(), kPassingMarkers.end(),
                       [&](std::string_view marker) { return lowered.find(marker) != std::string::npos; });
}

}  // namespace vrk::calendar::caldav
