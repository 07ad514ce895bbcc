// An HTTP proxy for tests that speaks only CONNECT, on 127.0.0.1: it opens the
// tunnel to the named port on 127.0.0.1 (whatever host was asked for, so no
// test traffic ever leaves the machine) and relays bytes both ways. It
// remembers every target it was asked for.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vrk::test {

class ConnectProxy {
public:
    ConnectProxy();
    ~ConnectProxy();
    ConnectProxy(const ConnectProxy&) = delete;
    ConnectProxy& operator=(const ConnectProxy&) = delete;

    std::uint16_t port() const { return port_; }
    // "host:port" of each CONNECT, in order.
    std::vector<std::string> targets() const;

private:
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::uint16_t port_ = 0;
    mutable std::mutex mu_;
    std::vector<std::string> targets_;
    std::thread thread_;
};

}  // namespace vrk::test
