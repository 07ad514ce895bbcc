// The organisation service's requests the page makes in the name of a
// mailbox's chat user: the fixed list of chat service paths, the meeting
// scribe's operations and a room's agenda. Bodies and answers pass unchanged;
// what they mean is the service's and the page's business.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "chat/client/chat_client.hpp"
#include "core/error/result.hpp"
#include "core/json/strict_parse.hpp"

namespace vrk::chats {

// One of the chat service paths (the list is the chat side's); any other
// path is refused before anything is sent.
boost::asio::awaitable<Result<json::Value>> post_chat_service(chat::ChatClient client, std::string path,
                                                              json::Value body);

// Whether the scribe has this operation; compared byte for byte.
bool is_scribe_operation(std::string_view op);
// The scribe's operation `op`, already checked by is_scribe_operation.
boost::asio::awaitable<Result<json::Value>> post_scribe(chat::ChatClient client, std::string op, json::Value body);

// The room's agenda; with items it is replaced by them.
boost::asio::awaitable<Result<json::Value>> post_agenda(chat::ChatClient client, std::string room_id,
                                                        std::optional<json::Value> items);

}  // namespace vrk::chats
