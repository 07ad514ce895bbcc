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
    VRK_TRY_ASSIGN(json::Value value, json::parse_strict(text));
    std::vector<Suggestion> suggestions;
    std::string error;
    if (!json::read_value(value, suggestions, error)) return CoreError::json(error);
    return suggestions;
}

}  // namespace vrk::meeting
