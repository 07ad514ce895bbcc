// One point of a mail thread that matters to the user (what is expected of him,
// what was agreed, a deadline, money, a risk), as the language model states it.
// Asking the model and salvaging a damaged answer belong to the command.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::json {
class RecordReader;
class Writer;
}  // namespace vrk::json

namespace vrk::facts {

struct KeyFact {
    static constexpr std::string_view kDecodingName = "KeyFact";

    std::string kind;   // "ждут от вас", "вы ждёте", "договорились", "срок", …
    std::string value;  // the point in one phrase
    std::string about;  // what follows from it for the user
    std::string who;
    std::string quote;  // a short verbatim fragment of the letter
    std::vector<std::uint64_t> letters;  // numbers of the letters in the thread text given to the model

    // A compact JSON array; [] for none.
    static std::string serialize_list(const std::vector<KeyFact>& facts);
    static Result<KeyFact> deserialize(std::string_view text);
    // A whole text holding one JSON array of facts.
    static Result<std::vector<KeyFact>> deserialize_list(std::string_view text);

    void read(json::RecordReader& r);
    bool operator==(const KeyFact&) const = default;
};

void write_json(json::Writer& w, const KeyFact& fact);

// The names the model features read answers by.
inline Result<std::vector<KeyFact>> read_key_facts(std::string_view text) { return KeyFact::deserialize_list(text); }
inline Result<KeyFact> read_key_fact(std::string_view text) { return KeyFact::deserialize(text); }

}  // namespace vrk::facts
