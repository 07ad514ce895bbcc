// Notices of a newly stored message; see message_notices.hpp.
#include "chat/client/message_notices.hpp"

#include <optional>

#include "chat/client/event_json.hpp"

namespace vrk::chat {

namespace {

// Builds the notices of one stored row in a fixed order, NewMessage first. new_message_notices
// stops there for the user's own row, otherwise picks by kind and parses media_meta again, through
// call_notice for a call signal. Text that does not parse adds nothing, so NewMessage still goes
// out.
std::optional<ChatNotice> call_notice(const MessageRow& row, const NoticeRoom& room,
                                      std::string_view own_user_id) {
    auto signal = json::parse_strict(row.media_meta);
    if (!signal) return std::nullopt;
    const std::string* action = json_string_member(&*signal, "action");
    if (!action) return std::nullopt;
    const std::string* call_id_text = json_string_member(&*signal, "call_id");
    std::string call_id = call_id_text ? *call_id_text : std::string();

    // "to" is read only for "ring" and "cancel". A ring listing only B yields nothing for A, while
    // a "start" reaches A with no "to" at all. An unknown action fails both halves and is dropped.
    const bool meant = *action == "start" || *action == "end" ||
                       ((*action == "ring" || *action == "cancel") &&
                        json_array_holds_string(json_member(*signal, "to"), own_user_id));
    if (!meant) return std::nullopt;
    if (*action == "ring" || *action == "start") {
        const json::Value* video = json_member(*signal, "video");
        return ChatNotice{ChatNotice::IncomingCall{
            room.is_direct, video && video->is_boolean() && video->get<bool>(), row.ts,
            room.room_id, room.name, row.sender, row.sender_name, std::move(call_id)}};
    }
    // Only "cancel" and "end" get here, so a new action let through above needs its own branch.
    return ChatNotice{ChatNotice::CallEnded{room.room_id, std::move(call_id)}};
}

}  // namespace

std::vector<ChatNotice> new_message_notices(const MessageRow& row, const NoticeRoom& room,
                                            std::string_view own_user_id, std::string preview) {
    std::vector<ChatNotice> notices{ChatNotice{
        ChatNotice::NewMessage{room.is_direct, row.mine, row.mention, row.ts, room.room_id,
                               room.name, row.sender, row.sender_name, std::move(preview)}}};
    if (row.mine) return notices;
    if (row.kind == "call") {
        if (auto notice = call_notice(row, room, own_user_id))
            notices.push_back(std::move(*notice));
    } else if (row.kind == "protocol") {
        if (auto card = json::parse_strict(row.media_meta))
            notices.push_back(ChatNotice{ChatNotice::ProtocolReceived{
                std::move(*card), room.room_id, std::string(own_user_id)}});
    }
    return notices;
}

}  // namespace vrk::chat
