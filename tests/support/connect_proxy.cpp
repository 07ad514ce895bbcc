/*
 * Accepts connections on one background thread that runs an io_context, with a coroutine for each
 * client. That coroutine reads the request head, records the target, connects to loopback and
 * answers, then leaves the two sockets to a pair of relay coroutines, one for each direction.
 * Tests call targets() from their own thread, so the list is guarded by mu_, while the socket work
 * stays on the proxy thread.
 */
#include "tests/support/connect_proxy.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <memory>

namespace vrk::test {
namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

// Copies one direction until reading or writing fails; the end of the stream counts as a read
// error. Both relays of a tunnel share the sockets, which therefore stay open until the slower one
// is done.
asio::awaitable<void> relay(std::shared_ptr<tcp::socket> from, std::shared_ptr<tcp::socket> to) {
    std::array<char, 16384> buffer;
    for (;;) {
        auto [error, n] = co_await from->async_read_some(asio::buffer(buffer), asio::as_tuple(asio::use_awaitable));
        if (error) break;
        // The whole chunk is written before the next read, so the buffer can be reused and bytes
        // keep their order.
        auto [write_error, written] =
            co_await asio::async_write(*to, asio::buffer(buffer.data(), n), asio::as_tuple(asio::use_awaitable));
        (void)written;
        if (write_error) break;
    }
    boost::system::error_code ignored;
    // Closes the sending side only: the receiver sees the end of the data while the opposite relay
    // can still deliver its answer.
    to->shutdown(tcp::socket::shutdown_send, ignored);
}

}  // namespace

// Port 0 lets the system choose. The acceptor listens from here on, so clients that connect before
// the thread runs wait in the backlog.
ConnectProxy::ConnectProxy() : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    port_ = acceptor_.local_endpoint().port();
    asio::co_spawn(
        io_,
        [this]() -> asio::awaitable<void> {
            for (;;) {
                auto [error, accepted] = co_await acceptor_.async_accept(asio::as_tuple(asio::use_awaitable));
                if (error) co_return;
                auto client = std::make_shared<tcp::socket>(std::move(accepted));
                asio::co_spawn(
                    io_,
                    [this, client]() -> asio::awaitable<void> {
                        asio::streambuf head;
                        // n counts the bytes up to and including the blank line, but the buffer
                        // may already hold more than that.
                        auto [read_error, n] = co_await asio::async_read_until(*client, head, "\r\n\r\n",
                                                                               asio::as_tuple(asio::use_awaitable));
                        if (read_error) co_return;
                        std::string text(asio::buffers_begin(head.data()), asio::buffers_begin(head.data()) + n);
                        // Drops the head so that what remains in the buffer is tunnel data only.
                        head.consume(n);
                        // "CONNECT host:443 HTTP/1.1" has blanks at 7 and 16, which gives the
                        // target "host:443". Without any blank, the second search starts at 0,
                        // finds nothing and leads to the 405 answer.
                        const auto space = text.find(' ');
                        const auto end = text.find(' ', space + 1);
                        if (!text.starts_with("CONNECT ") || end == std::string::npos) {
                            co_await asio::async_write(*client, asio::buffer(std::string("HTTP/1.1 405 Method Not Allowed\r\n\r\n")),
                                                       asio::as_tuple(asio::use_awaitable));
                            co_return;
                        }
                        const std::string target = text.substr(space + 1, end - space - 1);
                        {
                            // Recorded before connecting, so targets whose connection fails are
                            // listed too. The lock ends before the next co_await.
                            std::lock_guard lock(mu_);
                            targets_.push_back(target);
                        }
                        // Searching from the right finds the port even when the host has colons of
                        // its own, as in "[::1]:443".
                        const auto port = static_cast<std::uint16_t>(std::stoi(target.substr(target.rfind(':') + 1)));
                        auto server = std::make_shared<tcp::socket>(io_);
                        auto [connect_error] = co_await server->async_connect(
                            tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), asio::as_tuple(asio::use_awaitable));
                        const std::string answer = connect_error ? "HTTP/1.1 502 Bad Gateway\r\n\r\n"
                                                                 : "HTTP/1.1 200 Connection established\r\n\r\n";
                        co_await asio::async_write(*client, asio::buffer(answer), asio::as_tuple(asio::use_awaitable));
                        if (connect_error) co_return;
                        // Whatever the client sent after its head belongs to the tunnel already.
                        if (head.size() > 0)
                            co_await asio::async_write(*server, head.data(), asio::as_tuple(asio::use_awaitable));
                        // Started only after the answer and the early bytes are written, so
                        // relayed data cannot overtake them.
                        asio::co_spawn(io_, relay(client, server), asio::detached);
                        asio::co_spawn(io_, relay(server, client), asio::detached);
                    },
                    asio::detached);
            }
        },
        asio::detached);
    // Started last: run() returns at once when there is no work, and the accept loop spawned above
    // is that work.
    thread_ = std::thread([this] { io_.run(); });
}

// stop() makes run() return without waiting for open tunnels. The join has to come before the
// members are destroyed, as the thread uses them.
ConnectProxy::~ConnectProxy() {
    io_.stop();
    thread_.join();
}

std::vector<std::string> ConnectProxy::targets() const {
    std::lock_guard lock(mu_);
    return targets_;
}

}  // namespace vrk::test
