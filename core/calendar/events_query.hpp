// The one reader of stored events that the calendar code shares: the caller
// gives the condition that picks its events, and gets the visible ones in order
// of start. Writing events and deciding which ones a view shows are elsewhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/calendar/event.hpp"
#include "core/error/result.hpp"
#include "core/json/writer.hpp"
#include "core/store/connection.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::calendar {

// An event with the bookkeeping of its row.
struct CalendarEvent {
    std::string account_id;
    Event event;
    std::string response;
    std::optional<std::int64_t> message_id;  // the letter the event came from
    std::vector<std::string> also;           // other accounts holding the same meeting; filled by callers
    bool orphan = false;

    bool operator==(const CalendarEvent&) const = default;
};

// {"accountId","event","response","messageId","also","orphan"}, in that order.
void write_json(json::Writer& w, const CalendarEvent& e);

// An event and its instances ("uid#…") by account (?1) and uid (?2). The uid is
// matched literally: "_", "%" and "\" in it are no wildcards.
inline constexpr std::string_view kEventAndInstancesByUid =
    "account_id = ?1 AND (uid = ?2 OR uid LIKE replace(replace(replace(?2, '\\', '\\\\'), '%', '\\%'), '_', '\\_') "
    "|| '#%' ESCAPE '\\')";

// A recurring series, told by its stored rule ("FREQ=…"): a text test on the
// stored JSON, since the rule has no column of its own.
inline constexpr std::string_view kRecurringSeries = "data LIKE '%\"rrule\":\"F%'";

// The visible (not hidden) events that satisfy `condition`, an SQL expression
// over the columns of `events` written by the program with numbered
// parameters; `params` are bound to them in order. Rows that cannot be read or
// whose JSON is not an event are left out. A condition that does not compile
// or a wrong number of values is a storage error. Takes the store lock itself.
Result<std::vector<CalendarEvent>> query_events(store::Store& store, std::string_view condition,
                                                store::Params params);
inline Result<std::vector<CalendarEvent>> query_events(store::Store& store, std::string_view condition,
                                                       std::initializer_list<store::SqlParam> params) {
    return query_events(store, condition, store::Params(params.begin(), params.size()));
}

// The events a letter brought (its invitation), with the copies of the same meeting
// (same uid) that other mailboxes hold, in order of start; hidden ones are left out.
Result<std::vector<CalendarEvent>> events_for_message(store::Store& store, std::int64_t message_id);

// The first of the account's events whose uid is `uid` or one of its stored
// instances ("uid#…"), by start, the overridden occurrences after all others;
// nothing when there is none.
Result<std::optional<CalendarEvent>> find_event_by_uid(store::Store& store, std::string_view account_id,
                                                       std::string_view uid);

// The visible events that overlap [from, to) (touching an edge is not
// overlapping), of the listed accounts when the list is present and not empty,
// by start. A recurring series is listed by its occurrences in the range, not
// as a row of its own; an occurrence that a stored row overrides (by its
// recurrence id) is left to that row, and a cancelled series gives none.
Result<std::vector<CalendarEvent>> events_in_range(store::Store& store, std::int64_t from, std::int64_t to,
                                                   const std::optional<std::vector<std::string>>& account_ids);

}  // namespace vrk::calendar
