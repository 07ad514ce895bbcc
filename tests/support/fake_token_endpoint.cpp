/*
 * Serves one connection at a time with blocking calls, on a thread the constructor starts and the
 * destructor joins. Each request's form goes into `forms_` before its answer is dealt with, so a
 * test can wait for a form, look at it and only then let the answer go. The server thread
 * announces new forms through `mu_` and `changed_`, and the test announces released answers
 * through the same pair.
 */
#include "tests/support/fake_token_endpoint.hpp"

#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

namespace vrk::test {

namespace asio = boost::asio;
using asio::ip::tcp;

FakeTokenEndpoint::FakeTokenEndpoint(int status, std::string body, bool stall)
    : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)),
      status_(status), body_(std::move(body)), stall_(stall) {
    // Started last, when the acceptor already listens, so a client can connect to `url()` as soon
    // as the constructor returns.
    thread_ = std::thread([this] { serve(); });
}

FakeTokenEndpoint::~FakeTokenEndpoint() {
    // A blocking accept does not see the acceptor close; a last connection wakes it.
    stopping_ = true;
    // A thread held at an answer would never get back to accept, so it is let go once `stopping_`
    // is set.
    release_answers();
    asio::io_context io;
    tcp::socket wake(io);
    boost::system::error_code ignored;
    wake.connect(acceptor_.local_endpoint(), ignored);
    thread_.join();
}

std::string FakeTokenEndpoint::url() const {
    return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + "/token";
}

std::vector<std::string> FakeTokenEndpoint::forms() const {
    std::lock_guard lock(mu_);
    return forms_;
}

void FakeTokenEndpoint::hold_answers() {
    std::lock_guard lock(mu_);
    holding_ = true;
}

void FakeTokenEndpoint::release_answers() {
    std::lock_guard lock(mu_);
    holding_ = false;
    changed_.notify_all();
}

void FakeTokenEndpoint::wait_for_forms(std::size_t count) const {
    std::unique_lock lock(mu_);
    changed_.wait(lock, [&] { return forms_.size() >= count; });
}

void FakeTokenEndpoint::serve() {
    while (!stopping_) {
        boost::system::error_code error;
        tcp::socket socket(io_);
        acceptor_.accept(socket, error);
        if (error || stopping_) return;
        asio::streambuf buffer;
        const std::size_t head_size = asio::read_until(socket, buffer, "\r\n\r\n", error);
        if (error) continue;
        std::string head(asio::buffers_begin(buffer.data()), asio::buffers_begin(buffer.data()) + head_size);
        buffer.consume(head_size);
        std::size_t length = 0;
        // Without this header the length stays 0 and an empty form is recorded; 16 is the length
        // of "Content-Length: ".
        if (const auto at = head.find("Content-Length: "); at != std::string::npos)
            length = std::stoul(head.substr(at + 16));
        // Reading the head may have brought part of the body along: with 27 bytes announced and 10
        // here, 17 are still read.
        if (buffer.size() < length) asio::read(socket, buffer, asio::transfer_exactly(length - buffer.size()), error);
        {
            std::unique_lock lock(mu_);
            forms_.emplace_back(asio::buffers_begin(buffer.data()), asio::buffers_begin(buffer.data()) + length);
            changed_.notify_all();
            // Waiting gives up `mu_`, so `forms()` and `release_answers()` still work meanwhile.
            changed_.wait(lock, [&] { return !holding_; });
        }
        if (stall_) {
            // Kept open until the endpoint goes, as closing the socket would end the client's
            // wait.
            held_.push_back(std::move(socket));
            continue;
        }
        const std::string answer = "HTTP/1.1 " + std::to_string(status_) + " X\r\nContent-Type: application/json\r\n" +
                                   "Content-Length: " + std::to_string(body_.size()) +
                                   "\r\nConnection: close\r\n\r\n" + body_;
        asio::write(socket, asio::buffer(answer), error);
    }
}

}  // namespace vrk::test
