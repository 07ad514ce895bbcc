// Sending one file the user chose into a chat room: its bytes come as base64
// or as a transfer staged earlier, anything over 100 MB is refused before the
// connection is looked at, and the sent message comes back as the front end
// shows it. Uploading and posting are the chat client's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "app/chats/chat_state.hpp"
#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "core/chat/chat_message.hpp"
#include "core/error/result.hpp"

namespace vrk::chats {

// The largest file a chat takes; the whole of it is held in memory on its way.
inline constexpr std::uint64_t kChatFileBytesAtMost = 104'857'600;

// A staged transfer is used up whatever happens next. The name goes as the
// user gave it; the media type picks a picture, video, sound or plain file.
// The upload's progress is not reported: the HTTP client sends a body whole.
boost::asio::awaitable<Result<chat::ChatMessage>> send_chat_file(const shell::AppHandle& app, shell::AppState& state,
                                                                 ChatState& cs, std::string account_id,
                                                                 std::string room_id, std::string name,
                                                                 std::string mime, std::string data);

}  // namespace vrk::chats
