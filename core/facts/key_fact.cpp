/*
 * Converts facts between records and JSON, with `read` and `write_json` holding the key names for
 * single facts and lists alike.
 */
#include "core/facts/key_fact.hpp"

#include "core/json/record_reader.hpp"
#include "core/json/writer.hpp"

namespace vrk::facts {

// No key is required, so `{}` reads as a fact with every field empty; callers that need a value
// must check for it.
void KeyFact::read(json::RecordReader& r) {
    r.defaulted("kind", kind)
        .defaulted("value", value)
        .defaulted("about", about)
        .defaulted("who", who)
        .defaulted("quote", quote)
        .defaulted("letters", letters);
}

void write_json(json::Writer& w, const KeyFact& fact) {
    w.begin_object()
        .field("kind", fact.kind)
        .field("value", fact.value)
        .field("about", fact.about)
        .field("who", fact.who)
        .field("quote", fact.quote)
        .field("letters", fact.letters)
        .end_object();
}

std::string KeyFact::serialize_list(const std::vector<KeyFact>& facts) { return json::to_json_text(facts); }

Result<KeyFact> KeyFact::deserialize(std::string_view text) { return json::read_record<KeyFact>(text); }

// An array cut off mid-way fails here as a whole, and `read_fact_answer` then tries its objects
// singly through `deserialize`.
Result<std::vector<KeyFact>> KeyFact::deserialize_list(std::string_view text) {
    return json::read_json<std::vector<KeyFact>>(text);
}

}  // namespace vrk::facts
