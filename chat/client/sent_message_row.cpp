// The row of a sent message; see sent_message_row.hpp.
#include "chat/client/sent_message_row.hpp"

#include <utility>

namespace vrk::chat {

// Takes the message by value and moves its texts on, so a caller that passes a temporary or a
// moved message copies none of them. Row fields not set here keep MessageRow's defaults.
MessageRow sent_message_row(SentMessage sent, std::string_view own_user_id,
                            std::string_view own_name, std::int64_t now_ms) {
    MessageRow row;
    row.event_id = std::move(sent.event_id);
    row.room_id = std::move(sent.room_id);
    row.sender = own_user_id;
    row.sender_name = own_name;
    row.ts = now_ms;
    row.kind = std::move(sent.kind);
    row.body = std::move(sent.body);
    row.file_name = std::move(sent.file_name);
    row.mime = std::move(sent.mime);
    row.size = sent.size;
    row.mine = true;
    row.reply_to = std::move(sent.reply_to);
    return row;
}

}  // namespace vrk::chat
