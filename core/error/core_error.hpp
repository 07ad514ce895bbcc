// CoreError: the one error of the domain layer. Its text form is the Russian
// sentence the user sees; it begins with a prefix naming the part that failed.
// What each failure says belongs to the code that raises it, not here.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace vrk {

// A failure of the SQLite access layer: SQLite's own (with its extended result
// code) or one the layer raises itself (code 0 then).
struct DbError {
    int code = 0;
    std::string message;
};

// A failure of an HTTP request: its own message, then the messages of its causes.
struct NetworkFailure {
    std::vector<std::string> messages;
    bool timed_out = false;
    bool connect_failed = false;  // no connection to the server could be established
};

class CoreError {
public:
    enum class Kind {
        Storage,
        Imap,
        Network,
        Io,
        Auth,
        Model,
        Parse,
        NotFound,
        Json,
        Calendar,
        Chat,
        Contacts,
        Other,
    };

    static CoreError storage(DbError e) { return CoreError(Kind::Storage, std::move(e)); }
    static CoreError network(NetworkFailure e) { return CoreError(Kind::Network, std::move(e)); }
    static CoreError imap(std::string t) { return CoreError(Kind::Imap, std::move(t)); }
    static CoreError io(std::string t) { return CoreError(Kind::Io, std::move(t)); }
    static CoreError auth(std::string t) { return CoreError(Kind::Auth, std::move(t)); }
    static CoreError model(std::string raw) { return CoreError(Kind::Model, std::move(raw)); }
    static CoreError parse(std::string t) { return CoreError(Kind::Parse, std::move(t)); }
    static CoreError not_found(std::string t) { return CoreError(Kind::NotFound, std::move(t)); }
    static CoreError json(std::string t) { return CoreError(Kind::Json, std::move(t)); }
    static CoreError calendar(std::string t) { return CoreError(Kind::Calendar, std::move(t)); }
    static CoreError chat(std::string t) { return CoreError(Kind::Chat, std::move(t)); }
    static CoreError contacts(std::string t) { return CoreError(Kind::Contacts, std::move(t)); }
    static CoreError other(std::string t) { return CoreError(Kind::Other, std::move(t)); }

    Kind kind() const { return kind_; }

    // The text shown to the user. Never fails and never drops the detail.
    std::string text() const;

    // What the error carries: the lower layer's message or the failing code's text.
    const std::string& detail() const;
    const DbError* db_error() const { return std::get_if<DbError>(&payload_); }
    const NetworkFailure* network_failure() const { return std::get_if<NetworkFailure>(&payload_); }

private:
    using Payload = std::variant<std::string, DbError, NetworkFailure>;
    CoreError(Kind kind, Payload payload) : kind_(kind), payload_(std::move(payload)) {}

    Kind kind_;
    Payload payload_;
};

// The text of an HTTP failure: its message, then " → " and each cause whose
// message the text does not already hold; a time-out the messages do not
// already call "timed out" ends with " → таймаут".
std::string error_chain_text(const NetworkFailure& failure);

}  // namespace vrk
