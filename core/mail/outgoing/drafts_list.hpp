// The saved drafts for the drafts view, most recently saved first. The draft
// itself is the front end's text, handed back exactly as stored; saving and
// deleting drafts is elsewhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::json {
class Writer;
}
namespace vrk::store {
class Store;
}

namespace vrk::mail {

struct DraftRow {
    std::int64_t id = 0;
    std::optional<std::string> account_id;
    std::string mode;                    // "new" unless the writer set another mode
    std::optional<std::int64_t> source_id;  // the stored letter answered or forwarded
    std::string payload;                 // never parsed here
    std::string subject;
    std::string recipients;
    std::int64_t updated_at = 0;

    bool operator==(const DraftRow&) const = default;
};

// The form the `drafts` command sends; the payload travels as a JSON string.
void write_json(json::Writer& w, const DraftRow& draft);

// Every draft, newest save first. Takes the store lock itself; any failure
// fails the whole list.
Result<std::vector<DraftRow>> list_drafts(store::Store& store);

}  // namespace vrk::mail
