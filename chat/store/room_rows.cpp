// The room rows of the chat cache: written by the room refresh when anything
// about the room changed, and removed with everything of the room when the
// user leaves it. The room list that reads them is in room_list.cpp.
#include "chat/store/chat_store.hpp"

namespace vrk::chat {
namespace {

const char* flag_text(bool flag) {
    return flag ? "true" : "false";
}

// Tells a refresh that changes nothing from one that does, so that the sync
// reports a room only when its row really changed.
std::string room_fingerprint(const ChatRoomInfo& room, const std::string& members) {
    std::string sig = room.name;
    for (const std::string_view part :
         {std::string_view(flag_text(room.is_dm)), std::string_view(room.peer),
          std::string_view(members), std::string_view(flag_text(room.invite)),
          std::string_view(room.inviter), std::string_view(flag_text(room.encrypted))}) {
        sig += '|';
        sig += part;
    }
    return sig;
}

}  // namespace

Result<bool> ChatStore::upsert_room(const ChatRoomInfo& room) {
    const std::string members = members_json(room.members);
    const std::string sig = room_fingerprint(room, members);
    auto held = hold_conn();
    VRK_TRY_ASSIGN(auto stored,
                   conn_.query_optional("SELECT sig FROM rooms WHERE room_id = ?1", {room.room_id},
                                        [](const store::Row& r) { return r.text(0); }));
    if (stored && *stored == sig) return false;
    VRK_TRY(conn_.execute(
        "INSERT INTO rooms (room_id, name, is_dm, peer, members, invite, inviter, encrypted, sig, "
        "created) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10) "
        "ON CONFLICT(room_id) DO UPDATE SET name = excluded.name, is_dm = excluded.is_dm, "
        "peer = excluded.peer, members = excluded.members, invite = excluded.invite, "
        "inviter = excluded.inviter, encrypted = excluded.encrypted, sig = excluded.sig",
        {room.room_id, room.name, room.is_dm, room.peer, members, room.invite, room.inviter,
         room.encrypted, sig, now_ms_()}));
    return true;
}

Status ChatStore::forget_room(std::string_view room_id) {
    auto held = hold_conn();
    for (const std::string_view sql :
         {"DELETE FROM messages WHERE room_id = ?1", "DELETE FROM receipts WHERE room_id = ?1",
          "DELETE FROM reactions WHERE room_id = ?1", "DELETE FROM rooms WHERE room_id = ?1"})
        VRK_TRY(conn_.execute(sql, {room_id}));
    return {};
}

}  // namespace vrk::chat
