/*
 * Sends identity requests through connected clients and keeps what comes of them in the identity
 * record of ChatState. Linking and splitting end alike: the record changes only after the service
 * has answered without an error, and the changed record is then announced. Looking people up takes
 * the same request path but leaves the record alone.
 */
#include "app/chats/identity_links.hpp"

#include <algorithm>

#include "app/chats/chat_state.hpp"
#include "chat/auth/identities.hpp"
#include "chat/client/service_post.hpp"
#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"

namespace vrk::chats {
namespace {

// The result of sending the event is dropped, because the record has changed by then and the call
// has succeeded. Handing the identity back lets the callers return it in one step.
ChatIdentity announce(const shell::AppHandle& app, ChatIdentity identity) {
    (void)events::emit_record_event(app.events(), events::names::kChatIdentity, identity);
    return identity;
}

}  // namespace

boost::asio::awaitable<Result<ChatIdentity>> link_identities(shell::AppHandle app, ChatState& cs, bool force,
                                                             bool explicit_link) {
    const auto connected = cs.connected_clients();
    std::vector<std::string> services;
    for (const auto& [id, client] : connected) services.push_back(client.service().base());
    // The group holds positions in `services`, which also index `connected` because both have the
    // same order. If the clients' services are a, b, a, the group is 0 and 2.
    const auto group = largest_service_group(services);
    if (group.size() < 2) co_return cs.identity().get();

    std::vector<std::string> addresses;
    for (auto at : group)
        if (auto address = chat::user_id_to_email(connected[at].second.own_user_id())) addresses.push_back(std::move(*address));
    // Sorted so that the key does not depend on the order in which the mailboxes connected;
    // otherwise the same group could look new and be linked again.
    std::sort(addresses.begin(), addresses.end());
    const ChatIdentity current = cs.identity().get();
    if (!force && !explicit_link && current.link_key == link_key_of(addresses)) co_return current;

    json::Value tokens = json::Value::array();
    // Starts at 1 because the client at the front of the group makes the request with its own
    // session.
    for (std::size_t i = 1; i < group.size(); ++i)
        if (auto token = chat::chat_access_token(connected[group[i]].second)) tokens.push_back(std::move(*token));
    json::Value body = json::Value::object();
    body["tokens"] = std::move(tokens);
    body["force"] = force;
    body["explicit"] = explicit_link;
    auto answer = co_await chat::service_post(connected[group.front()].second, "identity/link", std::move(body));
    if (!answer) co_return std::move(answer).error();
    const ChatIdentity linked = linked_identity(addresses, read_link_answer(*answer));
    co_return announce(app, cs.identity().update([&](ChatIdentity& identity) { identity = linked; }));
}

boost::asio::awaitable<Result<ChatIdentity>> split_identities(shell::AppHandle app, ChatState& cs) {
    const auto connected = cs.connected_clients();
    if (connected.empty()) co_return CoreError::chat("чаты не подключены");
    // Only the first connected client is asked, even when others are connected to different
    // services.
    auto answer = co_await chat::service_post(connected.front().second, "identity/unlink", json::Value::object());
    if (!answer) co_return std::move(answer).error();
    co_return announce(app, cs.identity().update(split_identity));
}

boost::asio::awaitable<Result<std::map<std::string, std::vector<std::string>>>> look_up_people(
    ChatState& cs, std::vector<std::string> emails) {
    const auto connected = cs.connected_clients();
    if (connected.empty()) co_return std::map<std::string, std::vector<std::string>>();
    json::Value body = json::Value::object();
    body["emails"] = std::move(emails);
    auto answer = co_await chat::service_post(connected.front().second, "identity/lookup", std::move(body));
    if (!answer) co_return std::move(answer).error();
    co_return read_people_lookup(*answer);
}

}  // namespace vrk::chats
