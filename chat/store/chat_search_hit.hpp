// ChatSearchHit: one message found by the chat cache's full-text search, with
// the snippet of its matching text, and the search terms built from what the
// user typed. Running the search belongs to the cache.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vrk::json {
class Writer;
}

namespace vrk::chat {

struct ChatSearchHit {
    std::string room_id;
    std::string event_id;
    std::int64_t ts = 0;  // Unix milliseconds
    std::string sender;
    std::string sender_name;
    std::string snippet;  // at most 14 words, "…" where cut, no markup
    bool operator==(const ChatSearchHit&) const = default;
};

// The front end's form; the snippet goes under "text".
void write_json(json::Writer& w, const ChatSearchHit& hit);

// Each run of letters and digits of the text as a quoted prefix term; anything
// else, a typed double quote included, only separates. Empty when the text
// holds no letter or digit.
std::vector<std::string> chat_search_terms(std::string_view text);

}  // namespace vrk::chat
