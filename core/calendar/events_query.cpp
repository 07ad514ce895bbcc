#include "core/calendar/events_query.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "core/calendar/recurrence.hpp"
#include "core/store/partial_scan.hpp"
#include "core/store/store.hpp"

namespace vrk::calendar {

Result<std::vector<CalendarEvent>> query_events(store::Store& store, std::string_view condition,
                                                store::Params params) {
    // The condition stays in parentheses so that an OR inside it cannot escape the hidden test.
    std::string sql = "SELECT account_id, data, response, message_id, orphan FROM events WHERE hidden = 0 AND (";
    sql += condition;
    sql += ") ORDER BY start";

    std::vector<CalendarEvent> events;
    auto conn = store.lock();
    VRK_TRY(store::partial_scan(*conn, sql, params, [&](const store::Row& row) {
        CalendarEvent e;
        e.account_id = row.text(0);
        const std::string data = row.text(1);
        e.response = row.text(2);
        e.message_id = row.opt_integer(3);
        e.orphan = row.flag(4);
        auto event = Event::from_json(data);
        if (!event) return;
        e.event = std::move(*event);
        events.push_back(std::move(e));
    }));
    return events;
}

Result<std::vector<CalendarEvent>> events_for_message(store::Store& store, std::int64_t message_id) {
    // An invitation sent to two of the user's mailboxes is one meeting: the copy in the
    // other mailbox (imported from its own letter, or from the server) is listed too.
    return query_events(store,
                        "(account_id, uid) IN (SELECT account_id, uid FROM events WHERE message_id = ?1) "
                        "OR uid IN (SELECT e2.uid FROM events e2 WHERE e2.message_id = ?1)",
                        {message_id});
}

void write_json(json::Writer& w, const CalendarEvent& e) {
    w.begin_object()
        .field("accountId", e.account_id)
        .field("event", e.event)
        .field("response", e.response)
        .field("messageId", e.message_id)
        .field("also", e.also)
        .field("orphan", e.orphan)
        .end_object();
}

Result<std::optional<CalendarEvent>> find_event_by_uid(store::Store& store, std::string_view account_id,
                                                       std::string_view uid) {
    VRK_TRY_ASSIGN(auto found, query_events(store, kEventAndInstancesByUid, {account_id, uid}));
    // The series or the single event itself before an overridden occurrence
    // that happens to start earlier.
    std::ranges::stable_partition(found, [](const CalendarEvent& e) { return e.event.recurrence_id <= 0; });
    if (found.empty()) return std::optional<CalendarEvent>();
    return std::optional<CalendarEvent>(std::move(found.front()));
}

Result<std::vector<CalendarEvent>> events_in_range(store::Store& store, std::int64_t from, std::int64_t to,
                                                   const std::optional<std::vector<std::string>>& account_ids) {
    // An overriding occurrence is told by a recurrence id other than 0, a text
    // test on the stored JSON like the one for a series.
    constexpr std::string_view kOverride =
        "data LIKE '%\"recurrenceId\":%' AND data NOT LIKE '%\"recurrenceId\":0,%' "
        "AND data NOT LIKE '%\"recurrenceId\":0}%'";
    const auto outside = [&](const CalendarEvent& e) {
        return account_ids && !account_ids->empty() &&
               std::find(account_ids->begin(), account_ids->end(), e.account_id) == account_ids->end();
    };

    VRK_TRY_ASSIGN(auto found, query_events(store, "start < ?2 AND end_at > ?1 AND NOT (" + std::string(kRecurringSeries) + ")",
                                            {from, to}));
    VRK_TRY_ASSIGN(auto series, query_events(store, "start < ?1 AND " + std::string(kRecurringSeries), {to}));
    std::erase_if(found, outside);
    std::erase_if(series, outside);
    if (series.empty()) return found;

    VRK_TRY_ASSIGN(auto overrides, query_events(store, kOverride, store::Params{}));
    std::set<std::pair<std::string, std::int64_t>> moved;
    for (const auto& o : overrides)
        if (o.event.recurrence_id > 0) moved.emplace(o.event.uid, o.event.recurrence_id);
    for (const auto& s : series) {
        if (s.event.status == "cancelled") continue;
        for (const auto& [start, end] : expand_rrule(s.event, from, to)) {
            if (moved.contains({s.event.uid, start})) continue;
            CalendarEvent occurrence = s;
            occurrence.event.start = start;
            occurrence.event.end = end;
            found.push_back(std::move(occurrence));
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const CalendarEvent& a, const CalendarEvent& b) { return a.event.start < b.event.start; });
    return found;
}

}  // namespace vrk::calendar
