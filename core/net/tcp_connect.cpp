/*
 * Opens TCP connections from coroutines. A host and port first pass through a process-wide table
 * of routes, then become endpoints, directly for a literal address or through getaddrinfo on a
 * separate thread pool, and the endpoints are tried in turn until one accepts. The table has its
 * own mutex and is read at the start of each connect, so a new route leaves existing connections
 * alone. Look-up and connect failures come back as io errors carrying a message text.
 */
#include "core/net/tcp_connect.hpp"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include "core/text/ascii_case.hpp"

namespace vrk::net {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

struct Lookup {
    std::string error;  // empty on success
    std::vector<tcp::endpoint> endpoints;
};

// Holds its thread until the system resolver answers, so resolve_host runs it on lookup_pool and
// not on the coroutine's executor.
Lookup blocking_lookup(const std::string& host, std::uint16_t port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // Leaves out address families the machine has no configured address for, such as IPv6 results
    // on an IPv4-only host.
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* list = nullptr;
    const int status = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
    Lookup lookup;
    if (status != 0) {
        // With EAI_SYSTEM the real reason is in errno, which has to be read before another call
        // overwrites it.
        lookup.error = status == EAI_SYSTEM ? std::system_category().message(errno) : ::gai_strerror(status);
        return lookup;
    }
    for (addrinfo* entry = list; entry; entry = entry->ai_next) {
        tcp::endpoint endpoint;
        // Keeps the memcpy below within the endpoint's own storage.
        if (entry->ai_addrlen > endpoint.capacity()) continue;
        std::memcpy(endpoint.data(), entry->ai_addr, entry->ai_addrlen);
        endpoint.resize(entry->ai_addrlen);
        lookup.endpoints.push_back(endpoint);
    }
    ::freeaddrinfo(list);
    return lookup;
}

// The blocking pool for look-ups. Deliberately never destroyed: a look-up that
// hangs in the system resolver must not hold up the end of the process.
asio::thread_pool& lookup_pool() {
    // Four look-ups run at once; a fifth waits in the queue until a thread is free.
    static auto* pool = new asio::thread_pool(4);
    return *pool;
}

struct TestRoutes {
    std::mutex mu;
    std::map<std::pair<std::string, std::uint16_t>, std::pair<std::string, std::uint16_t>> routes;
};

TestRoutes& test_routes() {
    static TestRoutes table;
    return table;
}

}  // namespace

// Applies one step only: with a:1 leading to b:2 and b:2 to c:3, a:1 gives b:2. The result is a
// copy, so it stays valid after the lock is released.
std::pair<std::string, std::uint16_t> routed(std::string host, std::uint16_t port) {
    auto& table = test_routes();
    std::lock_guard lock(table.mu);
    if (table.routes.empty()) return {std::move(host), port};
    const auto it = table.routes.find({text::ascii_lower(host), port});
    if (it == table.routes.end()) return {std::move(host), port};
    return it->second;
}

// Stores the host in lower case because routed() looks it up that way; a second route for the same
// host and port replaces the first.
void add_test_route(std::string host, std::uint16_t port, std::string to_host, std::uint16_t to_port) {
    auto& table = test_routes();
    std::lock_guard lock(table.mu);
    table.routes.insert_or_assign({text::ascii_lower(host), port}, std::pair{std::move(to_host), to_port});
}

namespace {

// "<host>:<port>" with the port in 1..65535; IPv6 addresses in brackets.
std::optional<std::pair<std::string, std::uint16_t>> host_and_port(std::string_view text) {
    // Splitting at the last colon keeps those of an IPv6 address in the host: "[::1]:8080" gives
    // "::1" and 8080.
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    std::string host(text.substr(0, colon));
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    const std::string_view digits = text.substr(colon + 1);
    // The limit of five digits keeps stoi from throwing on overflow; 99999 still gets through here
    // and fails the range check below.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    const int port = std::stoi(std::string(digits));
    if (port < 1 || port > 65535) return std::nullopt;
    return std::pair{std::move(host), static_cast<std::uint16_t>(port)};
}

}  // namespace

Status add_test_route_rule(std::string_view rule) {
    const auto equals = rule.find('=');
    if (equals == std::string_view::npos) return CoreError::other("правило маршрута: нет «=» в " + std::string(rule));
    const auto from = host_and_port(rule.substr(0, equals));
    const auto to = host_and_port(rule.substr(equals + 1));
    if (!from || !to) return CoreError::other("правило маршрута: ожидается узел:порт=адрес:порт, а не " + std::string(rule));
    boost::system::error_code not_address;
    // Parses literal addresses only and resolves nothing, so even "localhost" is refused as a
    // target.
    const auto target = asio::ip::make_address(to->first, not_address);
    if (not_address || !target.is_loopback())
        return CoreError::other("правило маршрута: вести можно только на адрес этого компьютера, а не " + to->first);
    add_test_route(from->first, from->second, to->first, to->second);
    return {};
}

asio::awaitable<Result<std::vector<tcp::endpoint>>> resolve_host(std::string host, std::uint16_t port) {
    boost::system::error_code parse_error;
    const auto address = asio::ip::make_address(host, parse_error);
    // A literal address needs no resolver and so never waits for a pool thread.
    if (!parse_error) co_return std::vector<tcp::endpoint>{tcp::endpoint(address, port)};

    // The answer travels through a channel so that the waiting side can be
    // cancelled while the look-up thread is still inside getaddrinfo.
    using Channel = asio::experimental::concurrent_channel<void(boost::system::error_code, Lookup)>;
    // Room for one answer lets try_send succeed even before the receiver waits. The lambda shares
    // ownership, so a late look-up still has a channel to write to after the waiting coroutine is
    // gone.
    auto channel = std::make_shared<Channel>(co_await asio::this_coro::executor, 1);
    asio::post(lookup_pool(), [channel, host, port] {
        channel->try_send(boost::system::error_code{}, blocking_lookup(host, port));
    });
    auto [error, lookup] = co_await channel->async_receive(asio::as_tuple(asio::use_awaitable));
    // Reports a failed wait, such as a cancelled one; the resolver's own failures travel inside
    // the Lookup.
    if (error) co_return CoreError::io(error.message());
    if (!lookup.error.empty()) co_return CoreError::io(lookup.error);
    if (lookup.endpoints.empty()) co_return CoreError::io("could not resolve to any address");
    co_return std::move(lookup.endpoints);
}

asio::awaitable<Result<tcp::socket>> connect_tcp(std::string host, std::uint16_t port) {
    // Routing comes before resolution, so the original name of a routed host is never looked up.
    auto [to_host, to_port] = routed(std::move(host), port);
    auto endpoints = co_await resolve_host(std::move(to_host), to_port);
    if (!endpoints) co_return std::move(endpoints).error();
    tcp::socket socket(co_await asio::this_coro::executor);
    // Tries the endpoints in list order; if all fail, the error is that of the last attempt.
    auto [error, endpoint] =
        co_await asio::async_connect(socket, *endpoints, asio::as_tuple(asio::use_awaitable));
    (void)endpoint;
    if (error) co_return CoreError::io(error.message());
    co_return std::move(socket);
}

// With 60 and 10, the first probe goes out after 60 seconds of silence and unanswered ones repeat
// every 10. Failures are not reported, so the connection stays usable without these settings.
void enable_keep_alive(tcp::socket& socket, int idle_seconds, int interval_seconds) {
    boost::system::error_code ignored;
    socket.set_option(tcp::socket::keep_alive(true), ignored);
    if (ignored) return;
    const int fd = socket.native_handle();
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle_seconds, sizeof idle_seconds);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval_seconds, sizeof interval_seconds);
}

}  // namespace vrk::net
