/*
 * Walks from the server to its event calendars in three steps, each asking the path that the one
 * before it found: principal, calendar home, listing. The principal is tried on several paths in
 * turn, while the other two steps are one request each and their errors end the search. Missing
 * elements have a fallback: no principal becomes "/" (Yandex after a failed probe excepted), and
 * no home becomes the principal itself. The file also strips the white space from a typed
 * password.
 */
#include "core/calendar/caldav/discovery.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <optional>

#include "core/calendar/caldav/caldav_requests.hpp"
#include "core/calendar/caldav/dav_xml.hpp"

namespace vrk::calendar::caldav {
namespace {

constexpr std::string_view kPrincipalQuery =
    R"(<?xml version="1.0"?><d:propfind xmlns:d="DAV:"><d:prop><d:current-user-principal/></d:prop></d:propfind>)";
constexpr std::string_view kHomeQuery =
    R"(<?xml version="1.0"?><d:propfind xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav">)"
    R"(<d:prop><c:calendar-home-set/></d:prop></d:propfind>)";
// Asks for exactly the properties that read_calendar_block reads. Without resourcetype in the
// answer, no block would count as a calendar.
constexpr std::string_view kCalendarsQuery =
    R"(<?xml version="1.0"?><d:propfind xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav")"
    R"( xmlns:a="http://apple.com/ns/ical/"><d:prop><d:resourcetype/><d:displayname/>)"
    R"(<c:supported-calendar-component-set/><a:calendar-color/></d:prop></d:propfind>)";

// The first href found inside the named element of any block, in document order.
std::optional<std::string> first_element_href(std::string_view multistatus,
                                              std::string_view element) {
    // Looks inside the named element, so the block's own href, which merely names the resource
    // asked about, is not mistaken for the result.
    for (const auto& block : dav_response_blocks(multistatus))
        if (auto href = element_href(block.text, element)) return href;
    return std::nullopt;
}

// The paths where a principal is looked for: the well-known target first,
// then the roots that the common servers use.
boost::asio::awaitable<std::vector<std::string>> principal_candidates(const DavClient& client) {
    std::vector<std::string> paths{"/"};
    if (auto known = co_await caldav_well_known(client)) paths.insert(paths.begin(), std::move(*known));
    for (const char* path : {"/dav/cal/", "/dav/", "/caldav/"}) paths.emplace_back(path);
    co_return paths;
}

}  // namespace

boost::asio::awaitable<Result<std::vector<DavCalendar>>> discover_calendars(const DavClient& client) {
    std::optional<std::string> principal;
    std::optional<CoreError> last_error;
    for (const auto& path : co_await principal_candidates(client)) {
        auto answer = co_await caldav_request(client, "PROPFIND", path, "0", std::string(kPrincipalQuery));
        if (!answer.ok()) {
            // The same password would go to each further path, so a refusal (401 or 403) settles
            // the matter and the user gets the password hint.
            if (answer.error().kind() == CoreError::Kind::Auth) co_return std::move(answer).error();
            last_error = std::move(answer).error();
            continue;
        }
        // An answer without the element is no error: the loop goes on, and last_error keeps
        // whatever an earlier probe left there.
        principal = first_element_href(*answer, "current-user-principal");
        if (principal) break;
    }
    if (!principal) {
        // Yandex's root is no principal: guessing it would only end in a less
        // telling failure, so the failed probe is the answer there.
        if (last_error && client.base_url.find("yandex") != std::string::npos)
            co_return std::move(*last_error);
        principal = "/";
    }

    auto principal_answer = co_await caldav_request(client, "PROPFIND", *principal, "0", std::string(kHomeQuery));
    if (!principal_answer.ok()) co_return std::move(principal_answer).error();
    const std::string home = first_element_href(*principal_answer, "calendar-home-set").value_or(*principal);

    // Depth 1 lists the home together with its direct members; the home's own block drops out in
    // parsing unless its type mentions a calendar.
    auto listing = co_await caldav_request(client, "PROPFIND", home, "1", std::string(kCalendarsQuery));
    if (!listing.ok()) co_return std::move(listing).error();
    auto calendars = parse_calendar_responses(*listing);
    if (calendars.empty()) co_return CoreError::not_found("календари на сервере");
    co_return calendars;
}

std::string caldav_password(std::string_view typed) {
    std::string kept;
    kept.reserve(typed.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(typed.data());
    const auto length = static_cast<std::int32_t>(typed.size());
    for (std::int32_t at = 0; at < length;) {
        const std::int32_t start = at;
        UChar32 c;
        // Moves "at" past one whole character, so start and at enclose its bytes. White space
        // beyond ASCII goes too: "ab", a no-break space and "cd" give "abcd".
        U8_NEXT(bytes, at, length, c);
        // Malformed bytes are no white space; they stay as typed.
        if (c >= 0 && u_isUWhiteSpace(c)) continue;
        kept.append(
            typed.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start)));
    }
    return kept;
}

}  // namespace vrk::calendar::caldav
