// The chat user's requests to the organisation's service; see
// service_pass_through.hpp.
#include "app/chats/service_pass_through.hpp"

#include <algorithm>
#include <array>

#include "chat/auth/service_calls.hpp"
#include "chat/auth/service_request.hpp"

namespace vrk::chats {

namespace {

// The operation becomes part of the request path, so this list bounds which scribe paths can be
// reached. A new operation has to be added here to pass the check.
constexpr std::array<std::string_view, 4> kScribeOperations = {"info", "start", "drafts", "ack"};

// Refuses without a token before anything is sent. The client is held by reference, which works
// because the callers await this call and keep their own copy until it ends.
boost::asio::awaitable<Result<json::Value>> post_with_token(const chat::ChatClient& client, std::string path,
                                                            json::Value body) {
    auto token = client.access_token();
    if (!token) co_return CoreError::chat("нет сессии чатов");
    co_return co_await chat::service_post_authorized(client.service(), std::move(*token), std::move(path),
                                                     std::move(body));
}

}  // namespace

// The token is handed on even when there is none, unlike in post_with_token; dealing with that is
// left to chat_service_post.
boost::asio::awaitable<Result<json::Value>> post_chat_service(chat::ChatClient client, std::string path,
                                                              json::Value body) {
    co_return co_await chat::chat_service_post(client.service(), client.access_token(), std::move(path),
                                               std::move(body));
}

bool is_scribe_operation(std::string_view op) { return std::ranges::find(kScribeOperations, op) != kScribeOperations.end(); }

// Does not check `op` itself but appends it as given: "start" is sent to "scribe/start".
boost::asio::awaitable<Result<json::Value>> post_scribe(chat::ChatClient client, std::string op, json::Value body) {
    co_return co_await post_with_token(client, "scribe/" + op, std::move(body));
}

boost::asio::awaitable<Result<json::Value>> post_agenda(chat::ChatClient client, std::string room_id,
                                                        std::optional<json::Value> items) {
    json::Value body = json::Value::object();
    body["room_id"] = std::move(room_id);
    // Absence of items, not their emptiness, means reading. An empty array still goes to
    // "agenda/set" and so replaces the agenda with nothing.
    if (!items) co_return co_await post_with_token(client, "agenda", std::move(body));
    body["items"] = std::move(*items);
    co_return co_await post_with_token(client, "agenda/set", std::move(body));
}

}  // namespace vrk::chats
