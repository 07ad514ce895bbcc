// Opening TCP connections by host name: the operating system's resolver run off
// the event loop (a look-up that hangs must not hold a worker), then each
// address in turn. No deadline of its own: callers put the whole opening under one.
// Tests may route a host and port to a loopback server; the name the caller
// dialled stays the one TLS checks, so a route never weakens verification.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::net {

// The addresses of a host, in the resolver's order. An IP address literal is
// taken as it is. Failures are of the input-output kind with the resolver's
// text; an answer without addresses is "could not resolve to any address".
// Abandoning the wait (cancellation) returns at once; the look-up itself ends
// in the background and its answer is dropped.
boost::asio::awaitable<Result<std::vector<boost::asio::ip::tcp::endpoint>>> resolve_host(std::string host,
                                                                                        std::uint16_t port);

// Resolves the host and connects to the first address that accepts; when all
// refuse, the last refusal is reported (input-output kind, the socket's text).
boost::asio::awaitable<Result<boost::asio::ip::tcp::socket>> connect_tcp(std::string host, std::uint16_t port);

// Switches on TCP keep-alive with the given idle time and probe interval (the
// probe count stays at the system's default). Best effort: a system that
// refuses the setting leaves the connection as it was.
// Connections to `host`:`port` (the host compared without regard to ASCII
// case) go to `to_host`:`to_port` from now on. For tests that stand a loopback
// server in for a named one; the program never calls it.
void add_test_route(std::string host, std::uint16_t port, std::string to_host, std::uint16_t to_port);

// The same from a rule "<host>:<port>=<address>:<port>" given on the command
// line of a session a test drives. Only a loopback address is accepted as the
// target, so a rule can send a connection nowhere but to this computer.
// Failures (the input kind) say what is wrong with the rule.
Status add_test_route_rule(std::string_view rule);

// Where a connection to `host`:`port` goes: the test route's target, else the same place.
std::pair<std::string, std::uint16_t> routed(std::string host, std::uint16_t port);

void enable_keep_alive(boost::asio::ip::tcp::socket& socket, int idle_seconds, int interval_seconds);

}  // namespace vrk::net
