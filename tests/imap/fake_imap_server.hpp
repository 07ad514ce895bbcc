// A scripted IMAP server over TLS for what a real server cannot be made to do:
// refuse a token with the XOAUTH2 error challenge, answer with a provider's
// refusal text, close after the handshake, or never say anything. Serves one
// connection (or several, one after another, each with the same script) on
// 127.0.0.1, on the test's io_context, and records every line it receives.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/test_ca.hpp"

namespace vrk::test {

struct ScriptStep {
    enum class Kind { Send, Expect, Close };
    Kind kind;
    std::string line;  // Send: written with CRLF added; Expect: the line the client must send

    static ScriptStep send(std::string line) { return {Kind::Send, std::move(line)}; }
    static ScriptStep expect(std::string line) { return {Kind::Expect, std::move(line)}; }
    static ScriptStep close() { return {Kind::Close, {}}; }
};

class FakeImapServer {
public:
    enum class Opening { Tls, SilentTcp };

    // Starts listening at once; the script runs once a client connects, and
    // again for each of `connections` clients in turn.
    FakeImapServer(boost::asio::io_context& io, const ServerCertificate& certificate, std::vector<ScriptStep> script,
                   Opening opening = Opening::Tls, std::size_t connections = 1);

    std::uint16_t port() const { return port_; }
    // Every line received, in order, without line ends.
    const std::vector<std::string>& received() const { return state_->received; }
    // A script line that did not match, or an error on the server's side.
    const std::string& mismatch() const { return state_->mismatch; }
    // Whether the client has closed its end of the connection.
    bool client_closed() const { return state_->client_closed; }
    // How many connections were accepted so far.
    std::size_t accepted() const { return state_->accepted; }

private:
    struct State {
        std::vector<std::string> received;
        std::string mismatch;
        bool client_closed = false;
        std::size_t accepted = 0;
    };
    static boost::asio::awaitable<void> serve(std::shared_ptr<State> state,
                                              std::shared_ptr<boost::asio::ip::tcp::acceptor> acceptor,
                                              std::shared_ptr<boost::asio::ssl::context> tls,
                                              std::vector<ScriptStep> script, Opening opening,
                                              std::size_t connections);

    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::uint16_t port_ = 0;
};

}  // namespace vrk::test
