// The writes of calendar events that the user makes here (a new meeting, an
// edited one, an answer to an invitation, a snoozed or muted reminder), the own local
// events waiting for upload, one attached file, and the fold of one meeting
// shown by several accounts into one calendar item. Reading events for views
// is events_query.hpp.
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

// Stores a meeting for one more of the user's mailboxes, confirmed and
// accepted, unless that mailbox already has a row of the uid: that row stays
// as it is.
Status insert_event_if_new(store::Store& store, const std::string& account_id, const Event& event);

// Writes an edited meeting back and confirms it; the response, the server
// reference and the flags stay. An unknown event changes nothing.
Status confirm_event_update(store::Store& store, const std::string& account_id, const Event& event);

// Stores the user's answer in the row with exactly this uid; the stored
// instances of a series ("uid#…") keep theirs. An unknown uid changes nothing.
Status set_event_response(store::Store& store, const std::string& account_id, const std::string& uid,
                          const std::string& response);

// Puts `previous` back while the row still holds `written`: a later answer
// stored meanwhile is the user's newer choice and stays.
Status put_back_event_response(store::Store& store, const std::string& account_id, const std::string& uid,
                               const std::string& written, const std::string& previous);

// Reminds of the event again at now + minutes (once, and only before its end);
// zero or fewer minutes make that reminder due at once.
Status snooze_event(store::Store& store, const std::string& account_id, const std::string& uid, std::int64_t minutes,
                    std::int64_t now);

// No reminder for the event, or for the one occurrence of a series, that
// starts at `start`; a pending snooze is dropped. A row holds one muted start.
Status mute_event(store::Store& store, const std::string& account_id, const std::string& uid, std::int64_t start);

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

// The calendar items of [from, to): `events_in_range` with each meeting that
// several accounts hold folded into one item.
Result<std::vector<CalendarEvent>> calendar_items(store::Store& store, std::int64_t from, std::int64_t to,
                                                  const std::optional<std::vector<std::string>>& account_ids);

}  // namespace vrk::calendar
