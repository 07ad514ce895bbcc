/*
 * Takes an event off the calendar with a copy in the trash and keeps the list of deletions still
 * owed to the server. The prefix of the uid decides whether the row is deleted or only hidden. A
 * deleted own event leaves a row in deleted_events with server_pending = 1;
 * pending_event_deletions reads those rows, and clear_deletion_pending lowers the flag once the
 * server is done. Each of these functions takes the store lock itself.
 */
#include "core/calendar/event_deletion.hpp"

#include <optional>

#include "core/calendar/event.hpp"
#include "core/mail/analysis/mail_activity.hpp"
#include "core/store/connection.hpp"
#include "core/store/store.hpp"
#include "core/text/unicode.hpp"
#include "core/trash/trash_put.hpp"

namespace vrk::calendar {
namespace {

constexpr std::string_view kTrashTitle = "Встреча";

// The href and etag stay optional so that a NULL in events is carried into deleted_events as NULL.
struct StoredEvent {
    std::string data;
    std::int64_t start = 0;
    std::optional<std::string> href;
    std::optional<std::string> etag;
};

// Data that cannot be parsed must not stop the deletion, so it gets the general title. Trimming
// only tests for blankness; the summary is returned as stored.
std::string trash_title(const StoredEvent& row) {
    auto event = Event::from_json(row.data);
    if (!event || text::trim(event->summary).empty()) return std::string(kTrashTitle);
    return event->summary;
}

}  // namespace

bool is_own_event_uid(std::string_view uid) {
    return uid.starts_with("vorna-") || uid.starts_with("local-") || uid.starts_with("proposal-");
}

Status delete_event_to_trash(store::Store& store, const std::string& account_id,
                             const std::string& uid, std::int64_t now) {
    auto conn = store.lock();
    auto found = conn->query_row(
        "SELECT data, start, href, etag FROM events WHERE account_id = ?1 AND uid = ?2",
        {account_id, uid}, [](const store::Row& r) {
            return StoredEvent{r.text(0), r.integer(1), r.opt_text(2), r.opt_text(3)};
        });
    // A missing row leaves this empty and the work goes on; any other query error ends the call
    // before anything is written.
    std::optional<StoredEvent> row;
    if (found)
        row = std::move(*found);
    else if (!store::is_no_row(found.error()))
        return std::move(found).error();

    // One savepoint: the event is never both gone and missing from the trash.
    VRK_TRY_ASSIGN(auto step, store::Savepoint::begin(*conn));
    // This must run before the deletes below: the trash is told which rows to take by table and
    // condition, so they have to be there still.
    if (row) {
        VRK_TRY(trash::trash_put(
            *conn, "event", trash_title(*row), mail::format_ddmmyyyy(row->start), account_id,
            {{"events", "account_id = ?1 AND uid = ?2", {account_id, uid}},
             {"event_files", "account_id = ?1 AND uid = ?2", {account_id, uid}}},
            now));
    }
    if (is_own_event_uid(uid)) {
        // Recorded even without a stored row, then with a NULL href and etag and a start of 0,
        // which pending_event_deletions hands out as empty strings and 0.
        VRK_TRY(conn->execute(
            "INSERT OR REPLACE INTO deleted_events (account_id, uid, href, etag, at, "
            "server_pending, start) "
            "VALUES (?1, ?2, ?3, ?4, ?5, 1, ?6)",
            {account_id, uid, row ? row->href : std::nullopt, row ? row->etag : std::nullopt, now,
             row ? row->start : std::int64_t{0}}));
        VRK_TRY(conn->execute("DELETE FROM event_files WHERE account_id = ?1 AND uid = ?2",
                              {account_id, uid}));
        VRK_TRY(conn->execute("DELETE FROM events WHERE account_id = ?1 AND uid = ?2",
                              {account_id, uid}));
    } else {
        // The row and its files stay in place. For an unknown uid this changes nothing and still
        // succeeds.
        VRK_TRY(conn->execute("UPDATE events SET hidden = 1 WHERE account_id = ?1 AND uid = ?2",
                              {account_id, uid}));
    }
    // Any earlier return leaves the savepoint unreleased, which takes back the trash copy together
    // with the other changes.
    return step.release();
}

// With 60 deletions pending the 50 newest are returned; the other 10 come up once newer ones have
// been cleared.
Result<std::vector<PendingDeletion>> pending_event_deletions(store::Store& store,
                                                             const std::string& account_id) {
    auto conn = store.lock();
    return conn->query_rows(
        "SELECT uid, COALESCE(href, ''), COALESCE(etag, ''), start FROM deleted_events WHERE account_id = "
        "?1 AND "
        "server_pending = 1 ORDER BY at DESC LIMIT ?2",
        {account_id, kPendingDeletionsPerPush}, [](const store::Row& r) {
            return PendingDeletion{r.text(0), r.text(1), r.text(2), r.integer(3)};
        });
}

// Only the flag changes and the row stays in deleted_events. A uid with no row there is no error.
Status clear_deletion_pending(store::Store& store, const std::string& account_id,
                              const std::string& uid) {
    auto conn = store.lock();
    VRK_TRY(conn->execute(
        "UPDATE deleted_events SET server_pending = 0 WHERE account_id = ?1 AND uid = ?2",
        {account_id, uid}));
    return Status{};
}

}  // namespace vrk::calendar
