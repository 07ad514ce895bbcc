/*
 * Reads and updates the reminder row that a letter has in vip_nudges, keyed by message_id. The
 * writers are upserts that touch their own columns, so marking, stopping and saving a question can
 * come in any order.
 */
#include "core/persons/vip_nudge.hpp"

#include "core/store/store.hpp"

namespace vrk::persons {

Result<std::optional<std::string>> vip_nudge_ask(store::Store& store, std::int64_t letter_id) {
    auto conn = store.lock();
    VRK_TRY_ASSIGN(auto asks, conn->query_rows("SELECT ask FROM vip_nudges WHERE message_id = ?1", {letter_id},
                                               [](const store::Row& row) { return row.opt_text(0); }));
    if (asks.empty()) return std::optional<std::string>();
    // The inner optional is the column itself, so a row whose ask is NULL gives the same absent
    // answer as no row.
    return std::move(asks.front());
}

Result<VipNudge> vip_nudge_state(store::Store& store, std::int64_t letter_id) {
    auto conn = store.lock();
    VRK_TRY_ASSIGN(auto rows, conn->query_rows("SELECT new_at, remind_at, reminds FROM vip_nudges WHERE message_id = ?1",
                                               {letter_id}, [](const store::Row& row) {
                                                   return VipNudge{row.opt_integer(0), row.opt_integer(1), row.integer(2)};
                                               }));
    if (rows.empty()) return VipNudge{};
    return rows.front();
}

Status vip_nudge_mark(store::Store& store, std::int64_t letter_id, bool first, std::int64_t now) {
    auto conn = store.lock();
    if (first) {
        VRK_TRY(conn->execute("INSERT INTO vip_nudges (message_id, new_at) VALUES (?1, ?2) "
                              "ON CONFLICT(message_id) DO UPDATE SET new_at = ?2",
                              {letter_id, now}));
    } else {
        // A new row starts at one reminder and an existing one counts up. After a stop the count
        // goes from 99 to 100, still not below 2.
        VRK_TRY(conn->execute("INSERT INTO vip_nudges (message_id, remind_at, reminds) VALUES (?1, ?2, 1) "
                              "ON CONFLICT(message_id) DO UPDATE SET remind_at = ?2, reminds = reminds + 1",
                              {letter_id, now}));
    }
    return {};
}

Status vip_nudge_stop(store::Store& store, std::int64_t letter_id, std::int64_t now) {
    auto conn = store.lock();
    // An existing row keeps its remind_at, and COALESCE keeps an earlier new_at; ?2 fills both
    // times just when the row is made here.
    VRK_TRY(conn->execute(
        "INSERT INTO vip_nudges (message_id, new_at, remind_at, reminds) VALUES (?1, ?2, ?2, ?3) "
        "ON CONFLICT(message_id) DO UPDATE SET new_at = COALESCE(new_at, ?2), reminds = ?3",
        {letter_id, now, kNudgeStopped}));
    return {};
}

}  // namespace vrk::persons
