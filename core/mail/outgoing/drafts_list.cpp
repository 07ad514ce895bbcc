/*
 * Reads all saved drafts from the store in one query and writes a draft row as a JSON object.
 */
#include "core/mail/outgoing/drafts_list.hpp"

#include "core/json/writer.hpp"
#include "core/store/store.hpp"

namespace vrk::mail {

void write_json(json::Writer& w, const DraftRow& d) {
    w.begin_object()
        .field("id", d.id)
        .field("accountId", d.account_id)
        .field("mode", d.mode)
        .field("sourceId", d.source_id)
        .field("payload", d.payload)
        .field("subject", d.subject)
        .field("recipients", d.recipients)
        .field("updatedAt", d.updated_at)
        .end_object();
}

Result<std::vector<DraftRow>> list_drafts(store::Store& store) {
    // Held until the function returns, so the rows are read under the lock.
    auto conn = store.lock();
    // Columns are read by position, so the SELECT list and the indices below must change together.
    // Drafts with an equal updated_at come in no fixed order.
    return conn->query_rows(
        "SELECT id, account_id, mode, source_id, payload, subject, recipients, updated_at FROM drafts "
        "ORDER BY updated_at DESC",
        {}, [](const store::Row& row) {
            DraftRow d;
            d.id = row.integer(0);
            // A NULL account stays an empty optional, apart from an empty text.
            d.account_id = row.opt_text(1);
            d.mode = row.text(2);
            d.source_id = row.opt_integer(3);
            d.payload = row.text(4);
            d.subject = row.text(5);
            d.recipients = row.text(6);
            d.updated_at = row.integer(7);
            return d;
        });
}

}  // namespace vrk::mail
