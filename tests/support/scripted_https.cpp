/*
 * Serves scripted replies over TLS on a loopback port, from a thread that runs `io_`. One
 * coroutine accepts connections and spawns another for each, which reads requests in turn, asks
 * `reply_for` for the answer and writes it whole or in chunks. `reply_for` also records the
 * request, so tests can wait for it and inspect it. Scripts, records and piece times are shared
 * with the test's threads and guarded by `mu_`.
 */
#include "tests/support/scripted_https.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <cstdio>

#include "core/net/status_reason.hpp"
#include "core/text/ascii_case.hpp"

namespace vrk::test {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;

namespace {

using Stream = beast::ssl_stream<beast::tcp_stream>;

// Frames a piece as an HTTP chunk, with its size in hex: 26 bytes start with "1a". An empty piece
// would give the very bytes that end the body, so chunked pieces need at least one byte.
std::string chunk(const std::string& piece) {
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    return size + piece + "\r\n";
}

// Holds only a reference to `bytes`, so it must be awaited in the expression that creates the
// argument, as the callers below do.
asio::awaitable<void> send(Stream& stream, const std::string& bytes) {
    co_await asio::async_write(stream, asio::buffer(bytes), asio::use_awaitable);
}

}  // namespace

std::string FakeRequest::header(const std::string& name) const {
    // When a header is repeated the last value wins; a missing one gives an empty string.
    std::string found;
    for (const auto& [key, value] : headers)
        if (text::equal_ignoring_ascii_case(key, name)) found = value;
    return found;
}

ScriptedHttps::ScriptedHttps(const ServerCertificate& certificate)
    : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)), tls_(asio::ssl::context::tls_server) {
    // The acceptor was bound to port 0, so the port the system picked has to be read back.
    port_ = acceptor_.local_endpoint().port();
    tls_.use_certificate_chain_file(certificate.cert_file.string());
    tls_.use_private_key_file(certificate.key_file.string(), asio::ssl::context::pem);
    // Started last, since the thread uses the acceptor and the TLS context at once.
    thread_ = std::thread([this] { serve(); });
}

ScriptedHttps::~ScriptedHttps() {
    // The accept loop always has work pending, so `run()` would not return and the join would hang
    // without this stop.
    io_.stop();
    thread_.join();
}

std::string ScriptedHttps::origin() const { return "https://127.0.0.1:" + std::to_string(port_); }

void ScriptedHttps::script(const std::string& route, std::vector<FakeReply> replies) {
    std::lock_guard lock(mu_);
    scripts_[route] = std::move(replies);
    // A new script starts from its first reply, even if the route was served before.
    served_[route] = 0;
    // A maker takes precedence in `reply_for`, so an old one would hide this script.
    makers_.erase(route);
}

void ScriptedHttps::script_with(const std::string& route, std::function<FakeReply(const FakeRequest&)> make) {
    std::lock_guard lock(mu_);
    makers_[route] = std::move(make);
}

std::vector<FakeRequest> ScriptedHttps::requests() const {
    std::lock_guard lock(mu_);
    return requests_;
}

std::vector<FakeRequest> ScriptedHttps::requests_to(const std::string& route) const {
    std::vector<FakeRequest> matching;
    // `requests()` returns a copy, so moving elements out of it leaves the record intact.
    for (auto& request : requests()) {
        // The query is cut off: "/v1/models?limit=5" matches the route "GET /v1/models". Without a
        // '?' the whole target is kept.
        const std::string path = request.target.substr(0, request.target.find('?'));
        if (request.method + " " + path == route) matching.push_back(std::move(request));
    }
    return matching;
}

void ScriptedHttps::wait_for_requests(std::size_t count) const {
    std::unique_lock lock(mu_);
    // Gives up after 20 seconds without reporting it, so the caller still has to check how many
    // requests came.
    arrived_.wait_for(lock, std::chrono::seconds(20), [&] { return requests_.size() >= count; });
}

std::vector<std::chrono::steady_clock::time_point> ScriptedHttps::piece_times() const {
    std::lock_guard lock(mu_);
    return piece_times_;
}

FakeReply ScriptedHttps::reply_for(const FakeRequest& request) {
    const std::string route = request.method + " " + request.target.substr(0, request.target.find('?'));
    std::function<FakeReply(const FakeRequest&)> make;
    {
        std::lock_guard lock(mu_);
        // Recorded before a reply is chosen, so requests without a script show up as well.
        requests_.push_back(request);
        arrived_.notify_all();
        if (auto it = makers_.find(route); it != makers_.end()) {
            make = it->second;
        } else if (auto script = scripts_.find(route); script != scripts_.end() && !script->second.empty()) {
            auto& index = served_[route];
            // The last reply repeats once the script runs out: with two replies, four requests get
            // the first, then the second three times.
            const FakeReply reply = script->second[std::min(index, script->second.size() - 1)];
            ++index;
            return reply;
        } else {
            return FakeReply{404, {{"Content-Type", "text/plain"}}, {"no script for " + route}};
        }
    }
    // Called without `mu_`, so the maker may itself call `requests()` or `script()` without a
    // deadlock. It runs on the server's only thread, so other connections wait for it, and if it
    // throws just this connection ends.
    return make(request);
}

void ScriptedHttps::serve() {
    asio::co_spawn(
        io_,
        [this]() -> asio::awaitable<void> {
            for (;;) {
                auto [error, socket] = co_await acceptor_.async_accept(asio::as_tuple(asio::use_awaitable));
                if (error) co_return;
                asio::co_spawn(
                    io_,
                    [this, socket = std::move(socket)]() mutable -> asio::awaitable<void> {
                        // Streaming servers send each event at once, not after the last one's ACK.
                        socket.set_option(tcp::no_delay(true));
                        Stream stream(beast::tcp_stream(std::move(socket)), tls_);
                        auto [shaken] = co_await stream.async_handshake(asio::ssl::stream_base::server,
                                                                        asio::as_tuple(asio::use_awaitable));
                        // A client that refuses the certificate ends here, and no request is
                        // recorded for it.
                        if (shaken) co_return;
                        // Kept across requests, because a read may take in bytes that belong to
                        // the next one.
                        beast::flat_buffer buffer;
                        for (;;) {
                            http::request<http::string_body> parsed;
                            auto [read_error, n] =
                                co_await http::async_read(stream, buffer, parsed, asio::as_tuple(asio::use_awaitable));
                            (void)n;
                            // Also the normal way out, when the client closes the connection
                            // between requests.
                            if (read_error) co_return;
                            FakeRequest request{std::string(parsed.method_string()), std::string(parsed.target()), {},
                                                parsed.body()};
                            for (const auto& field : parsed)
                                request.headers.emplace_back(std::string(field.name_string()),
                                                             std::string(field.value()));
                            const FakeReply reply = reply_for(request);

                            std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " +
                                               std::string(net::status_reason(reply.status)) + "\r\n";
                            for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
                            // Exactly one piece without a stall is sent with its length. Several
                            // pieces, none at all or a stall need chunks, since a stalled body
                            // must look unfinished to the client.
                            const bool chunked = reply.pieces.size() != 1 || reply.stall;
                            head += chunked ? "Transfer-Encoding: chunked\r\n"
                                            : "Content-Length: " + std::to_string(reply.pieces[0].size()) + "\r\n";
                            head += "\r\n";
                            if (!chunked) {
                                co_await send(stream, head + reply.pieces[0]);
                            } else {
                                co_await send(stream, head);
                                bool first = true;
                                for (const auto& piece : reply.pieces) {
                                    // The gap falls between pieces only, so three pieces wait
                                    // twice and the first goes out at once.
                                    if (!first && reply.gap.count() > 0) {
                                        asio::steady_timer pace(io_, reply.gap);
                                        co_await pace.async_wait(asio::as_tuple(asio::use_awaitable));
                                    }
                                    first = false;
                                    co_await send(stream, chunk(piece));
                                    // Taken after the send and released at the end of the
                                    // iteration, so the mutex is not held while the coroutine is
                                    // suspended.
                                    std::lock_guard lock(mu_);
                                    if (record_piece_times_) piece_times_.push_back(std::chrono::steady_clock::now());
                                }
                                if (reply.stall) {
                                    // This timer does not expire in practice: the connection stays
                                    // open without the final chunk until the server is stopped.
                                    asio::steady_timer forever(io_, asio::steady_timer::time_point::max());
                                    co_await forever.async_wait(asio::as_tuple(asio::use_awaitable));
                                    co_return;
                                }
                                // The zero-length chunk ends the body, and the loop then reads the
                                // next request on the same connection.
                                co_await send(stream, "0\r\n\r\n");
                            }
                        }
                    },
                    // A client that goes away mid-answer ends only its own connection.
                    [](std::exception_ptr) {});
            }
        },
        asio::detached);
    // Runs both kinds of coroutine on the calling thread until the destructor stops `io_`.
    io_.run();
}

}  // namespace vrk::test
