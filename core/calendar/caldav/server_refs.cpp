// The uid goes into the statements as a parameter and is matched with substr,
// not LIKE, so that "%" and "_" in a received uid stay plain characters.
#include "core/calendar/caldav/server_refs.hpp"

#include "core/store/store.hpp"

namespace vrk::calendar::caldav {

// Rows without an href are passed over, so a stored instance can supply the reference when the
// main row has none. With several matches LIMIT 1 takes one of them in no fixed order. For the uid
// "abc" the first four characters must be "abc#": "abc#17" matches, "abcd" does not.
Result<std::optional<EventServerRef>> event_server_ref(store::Store& store, std::string_view account_id,
                                                       std::string_view uid) {
    auto conn = store.lock();
    VRK_TRY_ASSIGN(auto rows,
                   conn->query_rows("SELECT href, COALESCE(etag, ''), COALESCE(calendar, '') FROM events "
                                    "WHERE account_id = ?1 AND href IS NOT NULL "
                                    "AND (uid = ?2 OR substr(uid, 1, length(?2) + 1) = ?2 || '#') LIMIT 1",
                                    {account_id, uid}, [](const store::Row& row) {
                                        return EventServerRef{row.text(0), row.text(1), row.text(2)};
                                    }));
    // No matching row is a success with an empty optional; only a failed query is an error.
    if (rows.empty()) return std::optional<EventServerRef>{};
    return std::optional<EventServerRef>{std::move(rows.front())};
}

// A plain UPDATE: when the row does not exist nothing is inserted and the call still succeeds.
Status set_event_server_ref(store::Store& store, std::string_view account_id, std::string_view uid,
                            const EventServerRef& ref) {
    auto conn = store.lock();
    VRK_TRY(conn->execute("UPDATE events SET href = ?3, etag = ?4, calendar = ?5 WHERE account_id = ?1 AND uid = ?2",
                          {account_id, uid, ref.href, ref.etag, ref.calendar}));
    return {};
}

}  // namespace vrk::calendar::caldav
