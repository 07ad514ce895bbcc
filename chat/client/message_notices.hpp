// The notices one newly stored message raises: always NewMessage, then, for a
// call signal or a meeting protocol another member sent, the ringing, hang-up
// or protocol notice. Storing the message and raising the notices are the sync
// handling's.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "chat/client/chat_notice.hpp"
#include "chat/client/message_row.hpp"

namespace vrk::chat {

// What the sync handling knows of the room the message was stored in.
struct NoticeRoom {
    std::string room_id;
    std::string name;  // the room's display name text; may be empty
    bool is_direct = false;
};

// `preview` is the one-line preview of the message for the notification.
// Call signals: "ring" and "cancel" are meant for the members their "to" lists,
// "start" and "end" for everybody; a member meant gets IncomingCall for "ring"
// and "start", CallEnded for "cancel" and "end". The user's own signals and
// protocols, from any device, raise NewMessage only, as does a signal whose
// metadata is no object with a string "action".
std::vector<ChatNotice> new_message_notices(const MessageRow& row, const NoticeRoom& room,
                                            std::string_view own_user_id, std::string preview);

}  // namespace vrk::chat
