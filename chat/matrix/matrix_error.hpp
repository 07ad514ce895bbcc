// The failure of a request to the homeserver as the chat code needs to judge
// it: the server's own error code and text (M_FORBIDDEN, M_UNKNOWN_TOKEN,
// M_LIMIT_EXCEEDED with its wait), a time-out, a connection that could not be
// made, or an answer that is not what the protocol promises. Retrying and the
// texts the user reads are the callers' business.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/error/core_error.hpp"
#include "core/error/expected.hpp"

namespace vrk::chat::matrix {

struct MatrixError {
    enum class Kind {
        Server,     // the server answered with a status outside 2xx
        TimedOut,   // no whole answer within the request's limit
        Network,    // the connection failed or broke off
        BadAnswer,  // an answer the client cannot read, or one larger than allowed
        Invalid,    // the request was not sent: an argument the protocol refuses
    };
    Kind kind = Kind::Server;
    int status = 0;                             // HTTP status of a server answer
    std::string errcode;                        // "M_FORBIDDEN" and the like; may be empty
    std::string message;                        // the server's "error" text, or what went wrong
    std::optional<std::int64_t> retry_after_ms;  // with M_LIMIT_EXCEEDED, when the server names a wait
    bool connect_failed = false;                 // Network: no connection could be established

    bool is(std::string_view code) const { return errcode == code; }
    bool timed_out() const { return kind == Kind::TimedOut; }
    bool rate_limited() const { return errcode == "M_LIMIT_EXCEEDED"; }

    // The error's own text: the server's explanation, else its code, else the
    // status; the transport's text for the other kinds.
    std::string text() const;
    // The chat kind of the core error with text(); a time-out or a lost
    // connection stays of the network kind so that callers can tell it apart.
    CoreError to_core_error() const;

    static MatrixError invalid(std::string message);
    static MatrixError bad_answer(std::string message);
};

// The value of a homeserver request or its failure.
template <class T>
class [[nodiscard]] MxResult : public Expected<T, MatrixError> {
public:
    using Expected<T, MatrixError>::Expected;
};

using MxStatus = MxResult<void>;

// The success or failure of a request whose answer says nothing more.
template <class T>
MxStatus status_of(MxResult<T> result) {
    if (!result) return std::move(result).error();
    return {};
}

}  // namespace vrk::chat::matrix
