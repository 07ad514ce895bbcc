// Saving and deleting drafts: the user's saves, deletion with and without the
// trash, and a draft written from another device by the object sync. The store
// never reads inside a draft's payload. Listing drafts is in drafts_list.hpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error/result.hpp"
#include "core/json/strict_parse.hpp"

namespace vrk::store {
class Connection;
class Store;
}  // namespace vrk::store

namespace vrk::mail {

// What a save writes into a draft row; nothing is trimmed.
struct DraftContent {
    std::optional<std::string> account_id;  // none while no account is chosen
    std::string mode;
    std::optional<std::int64_t> source_id;  // the stored letter answered or forwarded
    std::string payload;
    std::string subject;
    std::string recipients;
};

// Updates the draft `id` when it exists, otherwise inserts a new one (a given
// id that names no draft is not reused); answers the saved draft's id.
// A new draft's id was never given to a draft before, so a composer still
// holding the id of a draft deleted meanwhile saves a draft of its own rather
// than over a newer one. `now` becomes its updated_at. Takes the store lock.
Result<std::int64_t> upsert_draft(store::Store& store, std::optional<std::int64_t> id, const DraftContent& content,
                                  std::int64_t now);

// Deletes the draft for good; an unknown id deletes nothing and succeeds.
Status delete_draft(store::Store& store, std::int64_t id);

// Files the draft in the trash and deletes it, in one transaction: either both
// happen or neither. An unknown id files nothing and succeeds.
Status delete_draft_to_trash(store::Store& store, std::int64_t id, std::int64_t now);

// Writes a draft received from another device (the object's JSON data) into the
// row named by `local_key`, or into a new row when there is none or it names no
// draft; answers the row's id as decimal text. Runs on the caller's connection,
// inside its lock section.
Result<std::string> apply_draft_sync(store::Connection& conn, const std::optional<std::string>& local_key,
                                     const json::Value& data, std::string_view account_id, std::int64_t now);

}  // namespace vrk::mail
