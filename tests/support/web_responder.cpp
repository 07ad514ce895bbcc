/*
 * Serves canned HTTP answers on a loopback port from a background thread, over TLS when given a
 * certificate. serve takes one connection at a time, reads a single request, has respond build the
 * reply and closes. The test's thread registers answers and reads the recorded requests while
 * serve uses the same containers, so mutex_ guards both. Register a path before the client asks
 * for it, as an unknown one gets a 404.
 */
#include "tests/support/web_responder.hpp"

#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

namespace vrk::test {
namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

// Both spellings are 16 characters long, hence the offset; stoul stops at the line's end. Without
// the header the body counts as empty.
std::size_t content_length(const std::string& head) {
    for (const char* name : {"Content-Length: ", "content-length: "})
        if (const auto at = head.find(name); at != std::string::npos) return std::stoul(head.substr(at + 16));
    return 0;
}

// The head, and the body after it as long as the head says; the buffer may
// already hold the body's first bytes.
template <class Stream>
bool read_request(Stream& stream, std::string& head, std::string& body, boost::system::error_code& error) {
    asio::streambuf buffer;
    const std::size_t n = asio::read_until(stream, buffer, "\r\n\r\n", error);
    if (error) return false;
    head.assign(asio::buffers_begin(buffer.data()), asio::buffers_begin(buffer.data()) + n);
    buffer.consume(n);
    const std::size_t length = content_length(head);
    // Reads just what is missing: with a length of 10 and 4 bytes buffered, 6 more. Reading to the
    // end of the stream would hang, because the client keeps the connection open for its answer.
    if (buffer.size() < length) asio::read(stream, buffer, asio::transfer_exactly(length - buffer.size()), error);
    if (error) return false;
    body.assign(asio::buffers_begin(buffer.data()), asio::buffers_begin(buffer.data()) + length);
    return true;
}

}  // namespace

WebResponder::WebResponder(std::optional<ServerCertificate> certificate)
    : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    // Binding to port 0 lets the system choose a free port, so the real number is read back here.
    port_ = acceptor_.local_endpoint().port();
    if (certificate) {
        tls_ = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
        tls_->use_certificate_chain_file(certificate->cert_file.string());
        tls_->use_private_key_file(certificate->key_file.string(), asio::ssl::context::pem);
    }
    // Started last, because serve uses tls_ as soon as a client connects.
    thread_ = std::thread([this] { serve(); });
}

WebResponder::~WebResponder() {
    // Wakes the accept with a connection of our own, then lets the loop see the flag.
    stopping_ = true;
    boost::system::error_code ignored;
    tcp::socket poke(io_);
    poke.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_), ignored);
    poke.close(ignored);
    // The thread uses the members, so it must end before they are destroyed.
    thread_.join();
}

void WebResponder::answer(const std::string& path, CannedAnswer canned) {
    answer_with(path, [canned](const SeenRequest&) { return canned; });
}

void WebResponder::answer_with(const std::string& path, std::function<CannedAnswer(const SeenRequest&)> make) {
    std::lock_guard lock(mutex_);
    answers_[path] = std::move(make);
}

std::vector<SeenRequest> WebResponder::requests() const {
    // Returns a copy, which the caller can read while serve records more requests.
    std::lock_guard lock(mutex_);
    return requests_;
}

std::string WebResponder::respond(const std::string& head, std::string body) {
    const std::size_t first_space = head.find(' ');
    const std::size_t second_space = head.find(' ', first_space + 1);
    // "GET /items?x=2 HTTP/1.1" gives the target "/items?x=2" and the path "/items". Answers are
    // looked up by path, while the recorded request keeps the query.
    const std::string target = head.substr(first_space + 1, second_space - first_space - 1);
    const std::string path = target.substr(0, target.find('?'));
    CannedAnswer canned{404, "not found", {}};
    const SeenRequest seen{target, head, std::move(body)};
    std::function<CannedAnswer(const SeenRequest&)> make;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(seen);
        if (auto it = answers_.find(path); it != answers_.end()) make = it->second;
    }
    // The handler was copied out under the lock and runs after its release, so it may call
    // requests() or register answers without a deadlock. The current request is already recorded
    // by then.
    if (make) canned = make(seen);
    std::string response = "HTTP/1.1 " + std::to_string(canned.status) + " X\r\n";
    // A canned length replaces the real size: announcing 100 for a 10-byte body makes the client
    // see a reply cut short.
    response += "Content-Length: " + std::to_string(canned.length.value_or(canned.body.size())) + "\r\nConnection: close\r\n";
    for (const auto& line : canned.headers) response += line + "\r\n";
    return response + "\r\n" + canned.body;
}

void WebResponder::serve() {
    for (;;) {
        tcp::socket socket(io_);
        boost::system::error_code error;
        acceptor_.accept(socket, error);
        // Checked before the error and before counting, so the destructor's wake-up connection
        // ends the loop and is not counted.
        if (stopping_) return;
        if (error) continue;
        // Counted before the handshake, so a client that rejects the certificate still shows up
        // here.
        ++connections_;
        // Without it the last small write waits for a delayed acknowledgement,
        // and every request through this one-connection-at-a-time server costs 40 ms.
        socket.set_option(tcp::no_delay(true), error);
        std::string head, body;
        if (tls_) {
            asio::ssl::stream<tcp::socket&> stream(socket, *tls_);
            stream.handshake(asio::ssl::stream_base::server, error);
            // A failed handshake drops this client and the loop goes on with the next.
            if (error) continue;
            if (!read_request(stream, head, body, error)) continue;
            asio::write(stream, asio::buffer(respond(head, std::move(body))), error);
            // Sends TLS's closing message, by which a client tells a finished answer from a broken
            // connection.
            stream.shutdown(error);
        } else {
            if (!read_request(socket, head, body, error)) continue;
            asio::write(socket, asio::buffer(respond(head, std::move(body))), error);
        }
        socket.shutdown(tcp::socket::shutdown_both, error);
    }
}

}  // namespace vrk::test
