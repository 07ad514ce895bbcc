// Which meetings the user must be reminded of at a given moment, each handed
// out once: the store marks what it returns, so a repeated check or a restart
// gives nothing twice. Showing the reminder is the reminder loop's business;
// the user's snooze and mute are written by event_rows.hpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::json {
class Writer;
}
namespace vrk::store {
class Store;
}

namespace vrk::calendar {

// How far ahead of its start a meeting is reminded of.
inline constexpr std::int64_t kReminderLeadSeconds = 600;

struct EventReminder {
    std::string account_id;
    std::string uid;  // of an occurrence: the series' uid
    std::string summary;
    std::string location;
    std::string url;
    std::string organizer;  // the name, else the address
    std::int64_t start = 0;  // of an occurrence: its own start and end
    std::int64_t end = 0;
    std::uint64_t attendees = 0;
    std::int64_t mins = 0;  // whole minutes to the start, rounded up; 0 or less once begun

    bool operator==(const EventReminder&) const = default;
};

// {"accountId","uid","summary","start","end","location","url","organizer","attendees","mins"}, in that order.
void write_json(json::Writer& w, const EventReminder& r);

// The reminders due at `now`: meetings starting in (now, now + 600], snoozes
// whose time has come before the meeting's end, and the occurrences of series
// in that window, each marked as given. A meeting of which a cancelled copy is
// stored (another uid, the same title or enough of its words, a start within
// 5 minutes) is set cancelled instead; the same meeting held twice is reminded
// once. All-day events are marked but never reminded. Holds the store lock for
// the whole call; marks written before a failure stay.
Result<std::vector<EventReminder>> due_event_reminders(store::Store& store, std::int64_t now);

}  // namespace vrk::calendar
