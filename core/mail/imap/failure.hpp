// The failures of our IMAP client and the value of an operation that can meet
// one. They stay in the client's own terms ("no response: …"); turning them
// into the user's text is imap_error_text's job (session.hpp).
#pragma once

#include <string>
#include <utility>

#include "core/error/expected.hpp"

namespace vrk::mail::imap {

struct Failure {
    enum class Kind {
        No,              // the server answered NO
        Bad,             // the server answered BAD
        Io,              // the socket or TLS failed
        ConnectionLost,  // the server closed the connection (detail: its BYE text, if it said one)
        Parse,           // the server sent something that is not IMAP
        Validate,        // the command cannot be sent as asked
        Append,          // the server refused to store a letter
    };
    Kind kind;
    std::string detail;

    static Failure no(std::string text) { return {Kind::No, std::move(text)}; }
    static Failure bad(std::string text) { return {Kind::Bad, std::move(text)}; }
    static Failure io(std::string text) { return {Kind::Io, std::move(text)}; }
    static Failure connection_lost() { return {Kind::ConnectionLost, {}}; }
    static Failure parse(std::string text) { return {Kind::Parse, std::move(text)}; }
    static Failure validate(std::string text) { return {Kind::Validate, std::move(text)}; }
    static Failure append() { return {Kind::Append, {}}; }

    // "no response: <server text>", "bad response: …", "io: …", "connection lost"
    // (or "connection lost: <BYE text>"),
    // "parse: …", "validate: …", "could not append mail to mailbox".
    std::string text() const;
};

// The value of an IMAP operation or the failure that stopped it.
template <class T>
class [[nodiscard]] Outcome : public Expected<T, Failure> {
public:
    using Expected<T, Failure>::Expected;
    const Failure& failure() const& { return this->error(); }
    Failure&& failure() && { return std::move(*this).error(); }
};

}  // namespace vrk::mail::imap
