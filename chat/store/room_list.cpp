// The room list of the chat cache: every room with its unread and mention
// counts and the line of its last message, in one statement, so that the chat
// list is drawn from the cache alone.
#include <algorithm>

#include "chat/auth/identities.hpp"
#include "chat/store/chat_store.hpp"
#include "chat/store/preview_text.hpp"
#include "core/json/writer.hpp"

namespace vrk::chat {
namespace {

using store::Row;

// The last message is the newest one not deleted; a room without one sorts
// by the time its row was made.
constexpr std::string_view kRoomColumns =
    "SELECT r.room_id, r.name, r.is_dm, r.peer, r.members, r.invite, r.inviter, r.encrypted, "
    "(SELECT COUNT(*) FROM messages u WHERE u.room_id = r.room_id AND u.mine = 0 AND u.ts > "
    "r.read_ts), "
    "l.ts, l.kind, l.body, l.file_name, l.sender_name, l.mine, r.created, l.sender, l.deleted, "
    "(SELECT COUNT(*) FROM messages u WHERE u.room_id = r.room_id AND u.mine = 0 AND u.ts > "
    "r.read_ts "
    "AND u.mention = 1) "
    "FROM rooms r LEFT JOIN messages l ON l.event_id = "
    "(SELECT event_id FROM messages WHERE room_id = r.room_id AND deleted = 0 ORDER BY ts DESC "
    "LIMIT 1) "
    "WHERE ";
// Invites come first whatever their age: one from time 100 stands above a joined room whose last
// message is from 900. Within each part the newest is on top, by the last message or, without one,
// the row's creation.
constexpr std::string_view kRoomOrder = " ORDER BY r.invite DESC, COALESCE(l.ts, r.created) DESC";

// Reads by position in kRoomColumns, so the two lists must change together. The mention count is
// the last column, hence 18 next to 8.
ChatRoom room_from_row(const Row& r) {
    ChatRoom room;
    room.room_id = r.text(0);
    room.name = r.text(1);
    room.is_dm = r.flag(2);
    room.peer = r.text(3);
    room.peer_email = user_id_to_email(room.peer);
    // A stored array that cannot be read gives a room without members instead of failing the whole
    // list; external is then false as well.
    room.members = read_members(r.text(4)).value_or(std::vector<Member>());
    room.external = std::any_of(room.members.begin(), room.members.end(),
                                [](const Member& m) { return m.external; });
    room.invite = r.flag(5);
    room.inviter = r.text(6);
    room.encrypted = r.flag(7);
    room.unread = r.integer(8);
    room.mentions = r.integer(18);
    // The LEFT JOIN leaves every l column null when the room has no undeleted message, and the
    // time tells which case it is.
    if (auto last_ts = r.opt_integer(9)) {
        room.last_ts = *last_ts;
        room.last_text = preview_text(r.opt_text(10).value_or(""), r.opt_text(11).value_or(""),
                                      r.opt_text(12).value_or(""));
        room.last_sender = r.opt_text(13).value_or("");
        room.last_mine = r.opt_integer(14).value_or(0) != 0;
        room.last_sender_id = r.opt_text(16).value_or("");
    } else {
        // The same fallback as in kRoomOrder, so the time shown agrees with the room's place in
        // the list. The other last-message fields keep their defaults.
        room.last_ts = r.integer(15);
    }
    return room;
}

}  // namespace

void write_json(json::Writer& w, const ChatRoom& room) {
    w.begin_object();
    write_room_fields(w, room);
    w.end_object();
}

// Writes the fields only, into an object the caller has opened and will close, so a caller can put
// more fields beside them.
void write_room_fields(json::Writer& w, const ChatRoom& room) {
    w.field("roomId", room.room_id)
        .field("name", room.name)
        .field("isDm", room.is_dm)
        .field("peer", room.peer)
        .field("peerEmail", room.peer_email)
        .field("members", room.members)
        .field("invite", room.invite)
        .field("inviter", room.inviter)
        .field("encrypted", room.encrypted)
        .field("external", room.external)
        .field("unread", room.unread)
        .field("mentions", room.mentions)
        .field("lastTs", room.last_ts)
        .field("lastText", room.last_text)
        .field("lastSender", room.last_sender)
        .field("lastSenderId", room.last_sender_id)
        .field("lastMine", room.last_mine);
}

// The filter lands right after WHERE, so it must be a complete condition and cannot be empty. Its
// values go through params, numbered from ?1.
Result<std::vector<ChatRoom>> ChatStore::rooms(std::string_view filter, store::Params params) {
    const std::string sql =
        std::string(kRoomColumns) + std::string(filter) + std::string(kRoomOrder);
    auto held = hold_conn();
    return conn_.query_rows(sql, params, room_from_row);
}

// Takes no hold of its own, because rooms takes the connection itself. An unknown room is none,
// not an error.
Result<std::optional<ChatRoom>> ChatStore::room(std::string_view room_id) {
    const store::SqlParam id[] = {room_id};
    VRK_TRY_ASSIGN(auto found, rooms("r.room_id = ?1", id));
    if (found.empty()) return std::optional<ChatRoom>();
    return std::optional<ChatRoom>(std::move(found.front()));
}

}  // namespace vrk::chat
