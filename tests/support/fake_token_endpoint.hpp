// An OAuth provider's token endpoint for tests: plain HTTP on 127.0.0.1 that
// answers every POST with one canned answer (or holds the connection without
// a word) and records the forms it received. Runs on a thread of its own, so
// that a test's blocking token request and its loop can both wait on it. A
// test may hold the answers back until it lets them go; requests that arrive
// meanwhile wait in the listen queue.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vrk::test {

class FakeTokenEndpoint {
public:
    FakeTokenEndpoint(int status, std::string body, bool stall = false);
    ~FakeTokenEndpoint();
    FakeTokenEndpoint(const FakeTokenEndpoint&) = delete;
    FakeTokenEndpoint& operator=(const FakeTokenEndpoint&) = delete;

    // "http://127.0.0.1:<port>/token"
    std::string url() const;
    // The bodies of the requests so far, in order.
    std::vector<std::string> forms() const;

    // From now on each answer waits until `release_answers`.
    void hold_answers();
    void release_answers();
    // Waits until at least `count` forms have arrived.
    void wait_for_forms(std::size_t count) const;

private:
    void serve();

    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    int status_;
    std::string body_;
    bool stall_;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mu_;
    mutable std::condition_variable changed_;
    bool holding_ = false;
    std::vector<std::string> forms_;
    std::vector<boost::asio::ip::tcp::socket> held_;
    std::thread thread_;
};

}  // namespace vrk::test
