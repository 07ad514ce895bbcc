// Filing objects that are about to be deleted in the recoverable trash, and
// asking whether an object's sync id still lies there. The caller holds the
// store lock and deletes the rows itself, after filing succeeded; listing,
// restoring and purging the trash are elsewhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/error/result.hpp"
#include "core/trash/trash_payload.hpp"

namespace vrk::store {
class Connection;
}

namespace vrk::trash {

// A value bound to one numbered parameter of a source's condition. The source
// owns its values, so it may be built ahead of the call.
using SourceParam = std::variant<std::int64_t, std::string>;

// The rows of one table that go into an item: "SELECT * FROM <tbl> WHERE
// <filter>" with `params` bound to ?1, ?2 … The table and the filter come from
// program code only, never from a request.
struct TrashSource {
    std::string tbl;
    std::string filter;
    std::vector<SourceParam> params;
};

// The source's values as statement parameters, in order.
std::vector<store::SqlParam> source_params(const TrashSource& source);

// Saves the rows of every source into one new trash item and answers its id;
// nothing (and no item) when no source matched a row. The title is stored
// trimmed; detail and account id ("" for none) as given; `now` becomes the
// deletion time. The sync ids of the saved objects are stored with the item so
// that deleting the item later reaches the user's other devices. A table outside
// the trash's seven fails with "корзина: таблица … не поддерживается". Opens no
// transaction: the caller's transaction, when it has one, covers the filing.
Result<std::optional<std::int64_t>> trash_put(store::Connection& conn, std::string_view kind, std::string_view title,
                                              std::string_view detail, std::string_view account_id,
                                              const std::vector<TrashSource>& sources, std::int64_t now);

// The sync ids of the objects whose rows are about to go into a trash item, in
// part and row order, joined by single spaces ("" for none); the rows must
// still exist, since their entries are found by their keys and each entry gets
// the object's content as its snapshot, which sync sends as the deleted
// object. An "event" item gets its event's entry, made when missing and marked
// deleted, with the item as its snapshot for the user's other devices.
Result<std::string> trash_sync_ids(store::Connection& conn, const std::vector<Part>& parts, std::string_view kind,
                                   std::string_view title, std::string_view detail, std::string_view account_id);

// Whether any trash item lists `sync_id` as one of its space-separated sync ids
// (whole ids only: "o-ab" does not match an item that holds "o-abc").
Result<bool> trash_has_sync_id(store::Connection& conn, std::string_view sync_id);

}  // namespace vrk::trash
