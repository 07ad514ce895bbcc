/*
 * Builds one ping coroutine per connected client, launches them as a group and races the group
 * against a clock. Clients are owned by the coroutines that use them, so the pings do not depend
 * on the chat state once started.
 */
#include "app/chats/presence_ping.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "app/chats/chat_state.hpp"
#include "chat/client/service_post.hpp"

namespace vrk::chats {
namespace {

namespace asio = boost::asio;

// Both parameters are taken by value: the coroutine starts later than the call, and its frame must
// own what it uses.
asio::awaitable<void> ping_off(chat::ChatClient client, json::Value body) {
    (void)co_await chat::service_post(std::move(client), "presence/ping", std::move(body));
}

asio::awaitable<void> ping_all(std::vector<chat::ChatClient> clients) {
    const json::Value body = {{"active", false}, {"off", true}, {"every", 20}};
    auto executor = co_await asio::this_coro::executor;
    using Ping = decltype(asio::co_spawn(executor, ping_off(clients.front(), body), asio::deferred));
    // The group needs elements of one type, which the decltype above names without creating a
    // ping. Deferred operations stay idle until the group is launched, so this loop sends nothing
    // yet.
    std::vector<Ping> pings;
    for (auto& client : clients) pings.push_back(asio::co_spawn(executor, ping_off(std::move(client), body), asio::deferred));
    (void)co_await asio::experimental::make_parallel_group(std::move(pings))
        .async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
}

}  // namespace

asio::awaitable<void> send_presence_off(std::vector<chat::ChatClient> clients, std::shared_ptr<time::WaitClock> clock,
                                        std::chrono::milliseconds limit) {
    if (clients.empty()) co_return;
    using namespace asio::experimental::awaitable_operators;
    // Whichever side ends first cancels the other: quick pings do not wait out the limit, and slow
    // ones are cut off at it.
    co_await (ping_all(std::move(clients)) || clock->watch(limit));
}

// A plain function, not a coroutine, so the clients are collected during the call and the returned
// awaitable holds no reference to `cs`.
asio::awaitable<void> send_presence_off(const ChatState& cs) {
    std::vector<chat::ChatClient> clients;
    for (auto& [id, client] : cs.connected_clients()) clients.push_back(std::move(client));
    return send_presence_off(std::move(clients));
}

shell::ChatSignOff presence_sign_off(std::shared_ptr<const ChatState> cs) {
    // The shared pointer keeps the chat state alive for as long as the hook exists. Which
    // mailboxes are connected is read when the hook runs, not when it is made.
    return {[cs = std::move(cs)] { return send_presence_off(*cs); }};
}

}  // namespace vrk::chats
