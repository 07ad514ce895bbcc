/*
 * Loads one letter's alerts in two steps: the rows are copied out under the store lock, then their
 * JSON payloads are decoded. A failure in either step returns at once, so the caller gets the
 * whole list or an error.
 */
#include "core/mail/analysis/message_alerts.hpp"

#include <string>
#include <utility>

#include "core/json/record_reader.hpp"
#include "core/store/store.hpp"

namespace vrk::mail {
namespace {

struct StoredAlert {
    std::int64_t id = 0;
    std::string status;
    std::string payload;
};

}  // namespace

Result<std::vector<MailAlert>> message_alerts(store::Store& store, std::int64_t message_id) {
    std::vector<StoredAlert> rows;
    {
        // The lock is held only to the end of this block, so decoding does not keep other users of
        // the store waiting.
        auto conn = store.lock();
        VRK_TRY_ASSIGN(rows, conn->query_rows(
                                 "SELECT id, status, payload FROM alerts WHERE message_id = ?1 ORDER BY id",
                                 {message_id},
                                 [](const store::Row& r) { return StoredAlert{r.integer(0), r.text(1), r.text(2)}; }));
    }
    std::vector<MailAlert> alerts;
    alerts.reserve(rows.size());
    for (auto& row : rows) {
        VRK_TRY_ASSIGN(RequisitesChange payload, json::read_record<RequisitesChange>(std::string_view(row.payload)));
        alerts.push_back({row.id, message_id, alert_status_from_text(row.status), std::move(payload)});
    }
    return alerts;
}

}  // namespace vrk::mail
