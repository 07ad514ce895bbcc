// How far people have read: the other members' read receipts and the user's
// own read mark of each room, both only ever moving forward in time.
#include "chat/store/chat_store.hpp"

namespace vrk::chat {

Result<std::optional<std::int64_t>> message_ts(store::Connection& conn, std::string_view event_id) {
    return conn.query_optional("SELECT ts FROM messages WHERE event_id = ?1", {event_id},
                               [](const store::Row& r) { return r.integer(0); });
}

Status ChatStore::set_receipt(std::string_view room_id, std::string_view user_id,
                              std::string_view event_id, std::int64_t ts) {
    auto held = hold_conn();
    // The message's own time, so that the read counts compare like with like.
    VRK_TRY_ASSIGN(auto message_time, message_ts(conn_, event_id));
    VRK_TRY(conn_.execute(
        "INSERT INTO receipts (room_id, user_id, event_id, ts) VALUES (?1, ?2, ?3, ?4) "
        "ON CONFLICT(room_id, user_id) DO UPDATE SET "
        "event_id = CASE WHEN excluded.ts >= receipts.ts THEN excluded.event_id "
        "ELSE receipts.event_id END, ts = MAX(receipts.ts, excluded.ts)",
        {room_id, user_id, event_id, message_time.value_or(ts)}));
    return {};
}

Status ChatStore::mark_read_until(std::string_view room_id, std::int64_t ts) {
    return run("UPDATE rooms SET read_ts = MAX(read_ts, ?2) WHERE room_id = ?1", {room_id, ts});
}

Status ChatStore::mark_read_to_event(std::string_view room_id, std::string_view event_id,
                                     std::int64_t ts) {
    std::optional<std::int64_t> message_time;
    {
        auto held = hold_conn();
        VRK_TRY_ASSIGN(message_time, message_ts(conn_, event_id));
    }
    // Whatever runs in between can only raise the mark, never lower it.
    return mark_read_until(room_id, message_time.value_or(ts));
}

}  // namespace vrk::chat
