// Event: the one record of a calendar event, whatever its source (an invitation,
// a CalDAV calendar, the user, an accepted proposal, a chat-server meeting).
// The store keeps it as compact JSON in events.data and searches that text
// directly, so the exact form of keys and values is part of the file format.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::json {
class RecordReader;
class Writer;
}

namespace vrk::calendar {

struct Event {
    static constexpr std::string_view kDecodingName = "Event";

    std::string uid;
    std::string summary;
    std::int64_t start = 0;
    std::int64_t end = 0;
    bool all_day = false;
    std::string location;
    std::string description;
    std::string url;
    std::string organizer;
    std::string organizer_name;
    std::vector<std::string> attendees;
    std::vector<std::pair<std::string, std::string>> replies;  // (address, partstat)
    std::int64_t sequence = 0;
    std::string status;
    std::string method;
    std::string raw_start;
    std::string raw_end;
    std::string rrule;
    std::vector<std::int64_t> exdates;
    std::int64_t recurrence_id = 0;
    std::string conference;
    bool is_private = false;

    static Result<Event> from_json(std::string_view text);
    std::string to_json() const;

    void read(json::RecordReader& r);
    bool operator==(const Event&) const = default;
};

// The compact JSON object, keys in declared order; also embeds the event in
// larger records and replies.
void write_json(json::Writer& w, const Event& e);

}  // namespace vrk::calendar
