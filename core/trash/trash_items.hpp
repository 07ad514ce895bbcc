// The trash as the trash view sees it: its items without their saved rows,
// newest first, and their removal one by one or all at once. Filing is
// trash_put.hpp, restoring trash_restore.hpp, the purge by age trash_purge.hpp.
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

namespace vrk::trash {

struct TrashItem {
    std::int64_t id = 0;
    std::string kind;  // task, draft, signature, protocol, event, dossier
    std::string title;
    std::string detail;
    std::int64_t deleted_at = 0;  // Unix seconds
    std::string account_id;       // "" for objects of no mailbox
    bool operator==(const TrashItem&) const = default;
};

// {"id", "kind", "title", "detail", "deletedAt", "accountId"} in that order.
void write_json(json::Writer& w, const TrashItem& item);

// Every item, newest deletion first, the later filed first within one second.
Result<std::vector<TrashItem>> list_trash(store::Store& store);

// Deletes one item, or every item when no id is given; an unknown id is no
// failure. Deleting is final on every device: the store's trigger marks the
// sync entries the items list as purged.
Status delete_trash(store::Store& store, std::optional<std::int64_t> id);

}  // namespace vrk::trash
