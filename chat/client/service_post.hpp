// A chat session's own requests to the organisation's service (presence,
// identities, the directory, meetings): posted to the mailbox's service with
// the session's current access token. Which paths exist is service_calls.hpp.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>

#include "chat/client/chat_client.hpp"
#include "core/error/result.hpp"
#include "core/json/strict_parse.hpp"

namespace vrk::chat {

// The session's access token; none without a session or with an empty one.
// A secret: never logged or shown.
std::optional<std::string> chat_access_token(const ChatClient& client);

// POST of `body` to the client's service + "/v1/" + path. A path the chat
// session may not use fails with "неизвестный запрос к службе", a client
// without a token with "нет сессии чатов"; neither sends anything.
boost::asio::awaitable<Result<json::Value>> service_post(ChatClient client, std::string path, json::Value body);

}  // namespace vrk::chat
