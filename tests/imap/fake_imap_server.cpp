/*
 * Plays a fixed exchange of IMAP lines over TLS to clients on loopback and notes what happened for
 * the test to read. The constructor opens the listening socket and spawns serve, which accepts one
 * client at a time, does the handshake and hands the stream to play. play walks the script,
 * reading through read_line, and writes its findings into the State shared with the FakeImapServer
 * object. Nothing moves until the io_context runs, so the findings mean something only after that.
 */
#include "tests/imap/fake_imap_server.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <optional>

namespace vrk::test {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
// Makes each awaited operation return its error code in a tuple instead of throwing, so a client
// hanging up is an ordinary value here.
constexpr auto kTupled = asio::as_tuple(asio::use_awaitable);

// A named function rather than a lambda: a lambda's type in the coroutine's
// frame has no linkage, which GCC flags where this file is compiled in elsewhere.
template <class Stream>
asio::awaitable<std::optional<std::string>> read_line(Stream& stream, std::string& buffer,
                                                      std::vector<std::string>& received) {
    // The read may bring in more than one line. size counts up to and including the CRLF, so for
    // "a1 NOOP\r\na2" it is 9: the line is the first 7 bytes and "a2" stays in the buffer for the
    // next call.
    auto [error, size] = co_await asio::async_read_until(stream, asio::dynamic_buffer(buffer), "\r\n", kTupled);
    if (error) co_return std::nullopt;
    std::string line = buffer.substr(0, size - 2);
    buffer.erase(0, size);
    received.push_back(line);
    co_return line;
}

template <class Stream>
asio::awaitable<void> play(Stream& stream, std::vector<ScriptStep> script, std::vector<std::string>& received,
                           std::string& mismatch, bool& client_closed) {
    std::string buffer;
    for (const auto& step : script) {
        // Returning ends the connection, since serve then destroys the stream. client_closed stays
        // false because it was the server that left.
        if (step.kind == ScriptStep::Kind::Close) co_return;
        if (step.kind == ScriptStep::Kind::Send) {
            const std::string bytes = step.line + "\r\n";
            auto [error, written] = co_await asio::async_write(stream, asio::buffer(bytes), kTupled);
            (void)written;
            if (error) {
                mismatch = "write failed: " + error.message();
                co_return;
            }
            continue;
        }
        auto line = co_await read_line(stream, buffer, received);
        if (!line) {
            // Any read error ends up here, a reset as well as an orderly close.
            client_closed = true;
            mismatch = "client closed before sending: " + step.line;
            co_return;
        }
        if (*line != step.line) {
            mismatch = "expected «" + step.line + "», got «" + *line + "»";
            co_return;
        }
    }
    // The script is over: keep the connection until the client lets it go.
    while (co_await read_line(stream, buffer, received)) {
    }
    client_closed = true;
}

}  // namespace

FakeImapServer::FakeImapServer(asio::io_context& io, const ServerCertificate& certificate,
                               std::vector<ScriptStep> script, Opening opening, std::size_t connections) {
    // Port 0 lets the system choose a free port, which is read back on the next line for the test
    // to connect to.
    auto acceptor = std::make_shared<tcp::acceptor>(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    port_ = acceptor->local_endpoint().port();
    auto tls = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_server);
    tls->use_certificate_chain(asio::buffer(certificate.cert_pem));
    tls->use_private_key(asio::buffer(certificate.key_pem), asio::ssl::context::pem);
    // serve is static and gets shared pointers and its own copy of the script, so the coroutine
    // does not depend on the FakeImapServer object staying alive.
    asio::co_spawn(io, serve(state_, acceptor, tls, std::move(script), opening, connections), asio::detached);
}

asio::awaitable<void> FakeImapServer::serve(std::shared_ptr<State> state, std::shared_ptr<tcp::acceptor> acceptor,
                                            std::shared_ptr<asio::ssl::context> tls, std::vector<ScriptStep> script,
                                            Opening opening, std::size_t connections) {
    for (std::size_t served = 0; served < connections; ++served) {
        auto [accept_error, socket] = co_await acceptor->async_accept(kTupled);
        if (accept_error) {
            state->mismatch = "accept failed: " + accept_error.message();
            co_return;
        }
        ++state->accepted;
        // The flag speaks of the latest connection only, while accepted, received and mismatch
        // carry over from one to the next.
        state->client_closed = false;
        socket.set_option(tcp::no_delay(true));
        if (opening == Opening::SilentTcp) {
            // Says nothing, not even the TLS handshake, and waits for the client to give up.
            char byte;
            auto [error, size] = co_await socket.async_read_some(asio::buffer(&byte, 1), kTupled);
            while (!error) std::tie(error, size) = co_await socket.async_read_some(asio::buffer(&byte, 1), kTupled);
            state->client_closed = true;
            continue;
        }
        asio::ssl::stream<tcp::socket> stream(std::move(socket), *tls);
        auto [handshake_error] = co_await stream.async_handshake(asio::ssl::stream_base::server, kTupled);
        if (handshake_error) {
            state->mismatch = "handshake failed: " + handshake_error.message();
            state->client_closed = true;
            co_return;
        }
        co_await play(stream, script, state->received, state->mismatch, state->client_closed);
        // A mismatch ends the serving, so later clients cannot overwrite the first finding.
        if (!state->mismatch.empty()) co_return;
    }
}

}  // namespace vrk::test
