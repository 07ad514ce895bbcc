#include "core/calendar/events_query.hpp"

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

}  // namespace vrk::calendar
