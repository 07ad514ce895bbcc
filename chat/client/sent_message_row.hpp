// The cache row of a message the user has just sent, written at once so the
// front end shows it before the sync brings the event back. Sending itself and
// writing the row belong to the chat client and the cache.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "chat/client/message_row.hpp"

namespace vrk::chat {

// What the sending path knows of its message. Texts that do not apply stay
// empty, the size 0.
struct SentMessage {
    std::string event_id;  // as the server answered the send
    std::string room_id;
    std::string kind;
    std::string body;
    std::string file_name;
    std::string mime;
    std::string reply_to;
    std::uint64_t size = 0;
};

// The row as the user's own (mine) by `own_user_id`, shown as `own_name`, at
// `now_ms` (Unix milliseconds). Media, media_meta, mail and fwd stay empty:
// the callers that have them set them through the cache afterwards.
MessageRow sent_message_row(SentMessage sent, std::string_view own_user_id,
                            std::string_view own_name, std::int64_t now_ms);

}  // namespace vrk::chat
