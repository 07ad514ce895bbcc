// An HTTP or HTTPS server for tests on 127.0.0.1 with a port of the system's
// choice: it answers each path with the answer the test set for it, or made
// by the test's function from the request (404 for others), remembers the
// requests with their bodies and counts every connection, also one that
// never sends a request. HTTPS presents a certificate of the test CA.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_ca.hpp"

namespace vrk::test {

struct CannedAnswer {
    int status = 200;
    std::string body;
    std::vector<std::string> headers;  // extra header lines, "Name: value"
    // The Content-Length announced when it is not the body's own: a body the
    // connection's close cuts short.
    std::optional<std::size_t> length;
};

struct SeenRequest {
    std::string target;  // path and query
    std::string head;    // the whole request head
    std::string body;    // as many bytes as its Content-Length says
};

class WebResponder {
public:
    // Plain HTTP when `certificate` is none.
    explicit WebResponder(std::optional<ServerCertificate> certificate = std::nullopt);
    ~WebResponder();
    WebResponder(const WebResponder&) = delete;
    WebResponder& operator=(const WebResponder&) = delete;

    std::uint16_t port() const { return port_; }
    void answer(const std::string& path, CannedAnswer canned);
    // Answers the path with what `make` gives for each request; called on the
    // server's thread.
    void answer_with(const std::string& path, std::function<CannedAnswer(const SeenRequest&)> make);
    std::vector<SeenRequest> requests() const;
    int connections() const { return connections_; }

private:
    void serve();
    std::string respond(const std::string& head, std::string body);

    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::unique_ptr<boost::asio::ssl::context> tls_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::map<std::string, std::function<CannedAnswer(const SeenRequest&)>> answers_;
    std::vector<SeenRequest> requests_;
    std::thread thread_;
};

}  // namespace vrk::test
