// A command as the client means it (a name and its arguments) and its layout on
// the wire: strings quoted or sent as literals as their bytes need, secrets kept
// out of the protocol trace. Sending is the client's job (client.hpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/mail/imap/failure.hpp"

namespace vrk::mail::imap {

class Command {
public:
    // The command word(s) as sent: "LOGIN", "UID FETCH".
    explicit Command(std::string name) : name_(std::move(name)) {}

    // Sent exactly as written: keywords, sequence sets, parenthesised lists.
    Command& atom(std::string text);
    // Sent as a quoted string when it is plain ASCII without '"' or '\', as a
    // literal otherwise. A carriage return, line feed or NUL cannot be sent.
    Command& string(std::string text);
    // Like string(), but the protocol trace shows a mark in its place.
    Command& secret(std::string text);
    // Like atom(), but the protocol trace shows a mark in its place.
    Command& secret_atom(std::string text);
    // Always sent as a literal, line ends included (a letter for APPEND); only
    // NUL cannot be sent. The trace shows its size.
    Command& literal(std::string bytes);

    const std::string& name() const { return name_; }

    struct Argument {
        enum class Form { Atom, String, Literal };
        Form form;
        bool secret;
        std::string text;
    };
    const std::vector<Argument>& arguments() const { return arguments_; }

private:
    std::string name_;
    std::vector<Argument> arguments_;
};

// How the server takes literals: each one waiting for its continuation
// request, without waiting (LITERAL+), or without waiting up to 4096 bytes (LITERAL-).
enum class LiteralMode { Synchronising, NonSynchronising, SmallNonSynchronising };

// One stretch of bytes to write; when `awaits_continuation` is set, the server's
// continuation request must come before the next stretch is written.
struct WireChunk {
    std::string bytes;
    std::string trace;
    bool awaits_continuation = false;
};

// The text the trace shows in place of a secret.
inline constexpr std::string_view kHiddenInTrace = "<скрыто>";

// Lays the command out under its tag, ending with the line end. Fails with a
// validation failure ("invalid character in input: '\r'") for what cannot be sent.
Outcome<std::vector<WireChunk>> lay_out(const Command& command, std::string_view tag, LiteralMode mode);

// Checks that a text can travel in a command; the failure names the first bad character.
Outcome<void> check_sendable(std::string_view text);

// The UTC day of a moment as a search date takes it: "05-Mar-2024".
std::string search_date(std::int64_t unix_seconds);

}  // namespace vrk::mail::imap
