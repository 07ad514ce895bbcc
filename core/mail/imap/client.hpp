// One IMAP connection over TLS: tags, writing commands (literals included),
// reading responses, continuation requests, the server's capabilities and the
// protocol trace. Holds no deadline of its own; when an operation is abandoned
// (a step's deadline, a cancelled task) the socket is closed and the connection
// is spent, since the conversation can no longer be trusted to be in step.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ssl/context.hpp>
#include <spdlog/spdlog.h>

#include <array>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/mail/imap/command.hpp"
#include "core/mail/imap/failure.hpp"
#include "core/mail/imap/response.hpp"
#include "core/mail/imap/response_parser.hpp"
#include "core/net/tls_client.hpp"

namespace vrk::mail::imap {

// The untagged responses a command brought and its tagged completion (OK).
struct Reply {
    std::vector<Response> untagged;
    Response completion;
};

// A line to write in answer to a continuation request, and how the trace shows it.
struct ContinuationLine {
    std::string bytes;  // without the line end
    std::string trace;
};

// Answers the server's continuation requests during one command (AUTHENTICATE,
// IDLE); a failure ends the command and spends the connection.
using ContinuationAnswer = std::function<Outcome<ContinuationLine>(const Response& request)>;

// Takes the untagged responses of one command as they arrive, instead of the
// reply collecting them: a UID FETCH of letters is handled letter by letter.
using UntaggedSink = std::function<void(Response&& response)>;

class Client {
public:
    // `peer` names the server in the trace ("imap.example.com:993").
    Client(std::shared_ptr<boost::asio::ssl::context> tls, net::TlsStream stream, std::string peer);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // The next response of the server, whatever it is.
    boost::asio::awaitable<Outcome<Response>> read_response();

    // Sends the command and reads until its tagged completion. NO and BAD are
    // failures; untagged responses on the way are collected in the reply. A
    // continuation request that is not for a literal goes to `answer`; without
    // one it is a protocol failure. With a `sink`, untagged responses go to it
    // and the reply holds none. The answer is read under `bounds`, and without
    // a sink what the reply may keep is bounded as well: a response beyond
    // them is a parse failure, and the connection is spent.
    boost::asio::awaitable<Outcome<Reply>> run(const Command& command, ContinuationAnswer answer = {},
                                               UntaggedSink sink = {}, ParserLimits bounds = {});

    // Writes one line outside a command's layout (IDLE's DONE).
    boost::asio::awaitable<Outcome<void>> write_line(ContinuationLine line);

    // The capabilities last announced (greeting code, CAPABILITY response or a
    // completion's code), upper-cased.
    const std::set<std::string>& capabilities() const { return capabilities_; }
    bool has_capability(std::string_view name) const;

    // Closes the socket at once; later operations fail with "connection lost".
    void close();
    bool is_open() const { return open_; }

    const std::string& peer() const { return peer_; }

private:
    boost::asio::awaitable<Outcome<void>> write_bytes(const std::string& bytes, std::string_view trace);
    Outcome<void> spend(Failure failure);
    void note_capabilities(const Response& response);
    void trace(std::string_view direction, std::string_view line) const;
    LiteralMode literal_mode() const;
    std::string next_tag();

    std::shared_ptr<boost::asio::ssl::context> tls_;
    net::TlsStream stream_;
    std::string peer_;
    ResponseParser parser_;
    std::array<char, 16384> read_buffer_{};
    std::set<std::string> capabilities_;
    std::string farewell_;  // the text of the server's BYE, once it said one
    std::shared_ptr<spdlog::logger> log_;
    unsigned long tag_counter_ = 0;
    bool open_ = true;
};

}  // namespace vrk::mail::imap
