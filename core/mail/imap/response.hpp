// What an IMAP server sends, as values: one response (untagged, tagged or a
// continuation request) made of atoms, strings, NIL and lists. Only the shape
// of the wire; reading the bytes is response_parser.hpp's, meaning is the caller's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrk::mail::imap {

struct Value {
    enum class Kind { Atom, String, Nil, List };
    Kind kind = Kind::Nil;
    std::string text;           // an atom's characters or a string's bytes (quoted or literal)
    std::vector<Value> items;   // a list's members

    static Value atom(std::string text) { return {Kind::Atom, std::move(text), {}}; }
    static Value string(std::string text) { return {Kind::String, std::move(text), {}}; }
    static Value nil() { return {Kind::Nil, {}, {}}; }
    static Value list(std::vector<Value> items) { return {Kind::List, {}, std::move(items)}; }

    // An atom equal to the word, ignoring ASCII letter case.
    bool is_atom(std::string_view word) const;
    // An atom or string holding a whole unsigned 32-bit number.
    std::optional<std::uint32_t> number() const;
    // The text of an atom or string; nothing for NIL and lists.
    std::optional<std::string_view> string_like() const;

    bool operator==(const Value&) const = default;
};

enum class ResponseKind { Untagged, Tagged, Continuation };

// The condition of a status response; None for data responses and continuations.
enum class Condition { None, Ok, No, Bad, Preauth, Bye };

struct Response {
    ResponseKind kind = ResponseKind::Untagged;
    std::string tag;                // tagged responses only
    Condition condition = Condition::None;
    std::string code;               // a status response's code ("CAPABILITY", "UIDVALIDITY"), upper-cased
    std::vector<Value> code_values; // what follows the code inside the brackets
    std::string text;               // a status response's or continuation's human text
    std::string written_text;       // a status response's text as written, the bracketed code included
    std::vector<Value> data;        // an untagged data response: "3 EXISTS" → [3, EXISTS]
    std::string trace;              // the response as received, literals elided, for the protocol trace
};

// Roughly what keeping a response costs: its values (list members included,
// each a Value), and the bytes of its record and its texts. For bounding what
// a command keeps.
struct HeldSize {
    std::size_t values = 0;
    std::size_t bytes = 0;
};
HeldSize held_size(const Response& response);

}  // namespace vrk::mail::imap
