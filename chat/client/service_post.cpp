/*
 * Posts a chat session's request to the service, reading the access token from the current session
 * at each call, so a request after a new login carries the new token.
 */
#include "chat/client/service_post.hpp"

#include "chat/auth/service_calls.hpp"

namespace vrk::chat {

std::optional<std::string> chat_access_token(const ChatClient& client) {
    auto session = client.matrix().session();
    if (!session || session->access_token.empty()) return std::nullopt;
    return std::move(session->access_token);
}

boost::asio::awaitable<Result<json::Value>> service_post(ChatClient client, std::string path, json::Value body) {
    co_return co_await chat_service_post(client.service(), chat_access_token(client), std::move(path), std::move(body));
}

}  // namespace vrk::chat
