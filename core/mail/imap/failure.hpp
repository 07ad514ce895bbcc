// The failures of our IMAP client and the value of an operation that can meet
// one. They stay in the client's own terms ("no response: …"); turning them
// into the user's text is imap_error_text's job (session.hpp).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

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

template <class T>
class [[nodiscard]] Outcome {
public:
    Outcome(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Outcome(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const Failure& failure() const& { return std::get<1>(state_); }
    Failure&& failure() && { return std::get<1>(std::move(state_)); }

private:
    std::variant<T, Failure> state_;
};

template <>
class [[nodiscard]] Outcome<void> {
public:
    Outcome() = default;
    Outcome(Failure failure) : failure_(std::move(failure)) {}
    bool ok() const { return !failure_.has_value(); }
    explicit operator bool() const { return ok(); }
    const Failure& failure() const& { return *failure_; }
    Failure&& failure() && { return std::move(*failure_); }

private:
    std::optional<Failure> failure_;
};

}  // namespace vrk::mail::imap
