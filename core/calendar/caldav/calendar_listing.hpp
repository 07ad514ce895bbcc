// The calendars of a PROPFIND listing of a calendar home: which collections
// can hold events, with the names and colours the user sees. Sending the
// listing request is discovery's; keeping the calendars is caldav_accounts'.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/calendar/caldav/dav_xml.hpp"

namespace vrk::calendar::caldav {

// One calendar collection as the server lists it.
struct DavCalendar {
    std::string href;  // as the server wrote it
    std::string name;  // after calendar_display_name; "Календарь" when the server gives none
    std::string color;  // as the server wrote it, empty when absent
    bool operator==(const DavCalendar&) const = default;
};

// The calendar of a block whose resource type mentions "calendar" and whose
// supported component set is absent, empty or names VEVENT; otherwise nothing
// (task lists, address books, plain folders).
std::optional<DavCalendar> read_calendar_block(const DavResponseBlock& block);

// The event calendars of a multistatus answer, in document order.
std::vector<DavCalendar> parse_calendar_responses(std::string_view multistatus);

// The name to show. A calendar named after the Stalwart server is this
// system's own: "Ворна Календарь", followed by " · " and what is left of the
// lower-cased name without the words "stalwart", "calendar" and "календарь"
// and without non-alphanumeric characters at its ends. Other names unchanged.
std::string calendar_display_name(std::string_view name);

}  // namespace vrk::calendar::caldav
