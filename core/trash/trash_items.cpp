/*
 * Listing and deleting each hold the store lock for a single statement on the trash table and do
 * not parse the data column, so an item with a damaged payload can still be listed and deleted.
 */
#include "core/trash/trash_items.hpp"

#include "core/json/writer.hpp"
#include "core/store/store.hpp"

namespace vrk::trash {

void write_json(json::Writer& w, const TrashItem& item) {
    w.begin_object()
        .field("id", item.id)
        .field("kind", item.kind)
        .field("title", item.title)
        .field("detail", item.detail)
        .field("deletedAt", item.deleted_at)
        .field("accountId", item.account_id)
        .end_object();
}

Result<std::vector<TrashItem>> list_trash(store::Store& store) {
    auto conn = store.lock();
    return conn->query_rows(
        "SELECT id, kind, title, detail, deleted_at, account_id FROM trash ORDER BY deleted_at DESC, id DESC", {},
        [](const store::Row& r) {
            // Read by position: the indexes follow the SELECT list, and the values follow the
            // member order of TrashItem.
            return TrashItem{r.integer(0), r.text(1), r.text(2), r.text(3), r.integer(4), r.text(5)};
        });
}

Status delete_trash(store::Store& store, std::optional<std::int64_t> id) {
    auto conn = store.lock();
    if (id) VRK_TRY(conn->execute("DELETE FROM trash WHERE id = ?1", {*id}));
    else VRK_TRY(conn->execute("DELETE FROM trash"));
    return {};
}

}  // namespace vrk::trash
