// The writes of calendar events that the user makes here (a new meeting, an
// edited one, a snoozed reminder), the own local events waiting for upload, one
// attached file, and the fold of one meeting shown by several accounts into one
// calendar item. Reading events for views is events_query.hpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/calendar/event.hpp"
#include "core/calendar/events_query.hpp"
#include "core/error/result.hpp"
#include "core/store/connection.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::calendar {

// Stores the organiser's own copy of a meeting, confirmed and accepted. A row
// with the same key is replaced whole, so it is local again (no server
// reference) and loses its snooze, mute and flags.
Status upsert_event(store::Store& store, const std::string& account_id, const Event& event);

// Writes an edited meeting back and confirms it; the response, the server
// reference and the flags stay. An unknown event changes nothing.
Status confirm_event_update(store::Store& store, const std::string& account_id, const Event& event);

// Holds the event's reminder until now + minutes; zero or fewer minutes end a snooze.
Status snooze_event(store::Store& store, const std::string& account_id, const std::string& uid, std::int64_t minutes,
                    std::int64_t now);

// An own event ("vorna-…" or "proposal-…") that no calendar server holds yet,
// with the user's response.
struct LocalEvent {
    Event event;
    std::string response;
    bool operator==(const LocalEvent&) const = default;
};

// The account's own events, not hidden, not cancelled and not yet on a server,
// that overlap the window (touching an edge is not overlapping). Rows that do
// not read back as events are left out.
Result<std::vector<LocalEvent>> visible_events(store::Store& store, const std::string& account_id,
                                               std::int64_t window_start, std::int64_t window_end);

struct EventFile {
    std::string name;
    std::string mime;
    store::Blob bytes;
    bool operator==(const EventFile&) const = default;
};

// One file of an event; nothing when there is no such file.
Result<std::optional<EventFile>> event_file(store::Store& store, const std::string& account_id, const std::string& uid,
                                            const std::string& file_id);

// Folds the items that show one meeting (same title letters and digits ignoring
// case, times equal to the nearest 5 minutes, same all-day flag) into the first
// place they take. The item with a conference link, else the one with a
// response, wins; the other accounts go to the winner's `also`, once each.
std::vector<CalendarEvent> merge_duplicate_events(std::vector<CalendarEvent> items);

}  // namespace vrk::calendar
