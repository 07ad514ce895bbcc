#include "core/meeting/suggestion.hpp"

#include "core/json/record_reader.hpp"

namespace vrk::meeting {

void Suggestion::read(json::RecordReader& r) {
    // "due" is defaulted, not optional: a short array form may end before it.
    r.defaulted("kind", kind)
        .defaulted("who", who)
        .defaulted("what", what)
        .defaulted("due", due)
        .defaulted("quote", quote);
}

Result<std::vector<Suggestion>> Suggestion::deserialize(std::string_view text) {
    return json::read_json<std::vector<Suggestion>>(text);
}

}  // namespace vrk::meeting
