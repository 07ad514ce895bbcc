// An HTTPS server for tests of our HTTP clients, on 127.0.0.1 with a port of
// the system's choice, built on Boost.Beast with a certificate of a test CA.
// Each "METHOD /path" answers with the replies the test scripted for it, one
// per request in order (the last one repeats); a reply may send its body in
// pieces, each written and flushed on its own, and may then stall without a
// word until the server stops. Requests are remembered with their heads and
// bodies. The wire forms of particular providers are in llm_replies.hpp.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/test_ca.hpp"

namespace vrk::test {

struct FakeReply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    // One piece: sent with Content-Length. More: chunked, one chunk each.
    std::vector<std::string> pieces;
    bool stall = false;  // after the pieces, hold the connection open in silence
    std::chrono::microseconds gap{0};  // a pause before each piece after the first, as a model's pace
};

struct FakeRequest {
    std::string method;
    std::string target;  // path and query
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The last header of that name (ASCII case ignored), empty when absent.
    std::string header(const std::string& name) const;
};

class ScriptedHttps {
public:
    explicit ScriptedHttps(const ServerCertificate& certificate);
    ~ScriptedHttps();
    ScriptedHttps(const ScriptedHttps&) = delete;
    ScriptedHttps& operator=(const ScriptedHttps&) = delete;

    std::uint16_t port() const { return port_; }
    // "https://127.0.0.1:<port>"
    std::string origin() const;

    // `route` is "METHOD /path" (the query is not part of it).
    void script(const std::string& route, std::vector<FakeReply> replies);
    void script_with(const std::string& route, std::function<FakeReply(const FakeRequest&)> make);

    std::vector<FakeRequest> requests() const;
    std::vector<FakeRequest> requests_to(const std::string& route) const;
    void wait_for_requests(std::size_t count) const;
    // When each body piece left the server, in order, for all replies.
    std::vector<std::chrono::steady_clock::time_point> piece_times() const;

private:
    void serve();
    FakeReply reply_for(const FakeRequest& request);

    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::ssl::context tls_;
    std::uint16_t port_ = 0;
    mutable std::mutex mu_;
    mutable std::condition_variable arrived_;
    std::map<std::string, std::vector<FakeReply>> scripts_;
    std::map<std::string, std::size_t> served_;
    std::map<std::string, std::function<FakeReply(const FakeRequest&)>> makers_;
    std::vector<FakeRequest> requests_;
    std::vector<std::chrono::steady_clock::time_point> piece_times_;
    bool record_piece_times_ = false;
    std::thread thread_;

public:
    // Off by default: a long stream would keep one time per piece.
    void record_piece_times(bool on) {
        std::lock_guard lock(mu_);
        record_piece_times_ = on;
    }
};

}  // namespace vrk::test
