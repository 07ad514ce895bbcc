// The event lookup and the file read take the store lock one after the other,
// not together: a file replaced by an invitation edit between them is answered
// as missing or as its new content, both of which the card copes with.
#include "core/calendar/event_files.hpp"

#include <algorithm>

#include "core/calendar/event_rows.hpp"
#include "core/calendar/events_query.hpp"
#include "core/json/writer.hpp"
#include "core/store/connection.hpp"
#include "core/store/store.hpp"
#include "core/text/base64.hpp"
#include "core/text/random_token.hpp"

namespace vrk::calendar {
namespace {

// Makes a missing event an error of its own, so that callers can tell it from an event without
// files. It works on the store, not on a held connection, so callers run it before they lock.
Status require_visible_event(store::Store& store, const std::string& account_id, const std::string& uid) {
    VRK_TRY_ASSIGN(auto found, find_event_by_uid(store, account_id, uid));
    if (!found) return CoreError::not_found("встреча");
    return Status{};
}

}  // namespace

// Columns are read by position: a query used with this must select the id, name, type and size in
// that order.
EventFileInfo EventFileInfo::from_row(const store::Row& row) {
    return EventFileInfo{row.text(0), row.text(1), row.text(2), row.integer(3)};
}

void write_json(json::Writer& w, const EventFileInfo& file) {
    w.begin_object()
        .field("id", file.file_id)
        .field("name", file.name)
        .field("mime", file.mime)
        .field("size", file.size)
        .end_object();
}

// An event without files gives an empty list; an unknown one fails in the check before the files
// are queried.
Result<std::vector<EventFileInfo>> list_event_files(store::Store& store, const std::string& account_id,
                                                    const std::string& uid) {
    VRK_TRY(require_visible_event(store, account_id, uid));
    auto conn = store.lock();
    return conn->query_rows(kEventFilesQuery, {account_id, uid}, EventFileInfo::from_row);
}

// The file is looked up by account, event and id together, so an id belonging to another event is
// not found. The bytes leave as base64 text.
Result<mail::OutAttachment> read_event_file(store::Store& store, const std::string& account_id,
                                            const std::string& uid, const std::string& file_id) {
    VRK_TRY(require_visible_event(store, account_id, uid));
    VRK_TRY_ASSIGN(auto file, event_file(store, account_id, uid, file_id));
    if (!file) return CoreError::not_found("вложение встречи");
    return mail::OutAttachment{std::move(file->name), std::move(file->mime), text::base64_encode(file->bytes)};
}

// Unlike the two functions above it does not check the event, so an unknown uid gives an empty
// list.
Result<std::vector<mail::OutAttachment>> event_files_as_attachments(store::Store& store,
                                                                    const std::string& account_id,
                                                                    const std::string& uid) {
    std::vector<EventFileInfo> listed;
    {
        // The block ends the hold of the lock before the loop, where event_file locks the store
        // for itself.
        auto conn = store.lock();
        VRK_TRY_ASSIGN(listed, conn->query_rows(kEventFilesQuery, {account_id, uid}, EventFileInfo::from_row));
    }
    std::vector<mail::OutAttachment> out;
    out.reserve(listed.size());
    for (const auto& info : listed) {
        VRK_TRY_ASSIGN(auto file, event_file(store, account_id, uid, info.file_id));
        // A file removed since the listing is skipped, so the result can be shorter than the list.
        if (!file) continue;
        out.push_back({std::move(file->name), std::move(file->mime), text::base64_encode(file->bytes)});
    }
    return out;
}

// Makes the event's files exactly the kept ones plus the added ones. With files a and b stored,
// keep = {a} and one new file, b is deleted, a stays untouched and the new file gets a row. An
// empty keep removes all the stored files.
Status set_event_files(store::Store& store, const std::string& account_id, const std::string& uid,
                       const std::vector<std::string>& keep, const std::vector<NewEventFile>& added,
                       std::int64_t now) {
    auto conn = store.lock();
    // An immediate transaction takes the database's write lock at once, so no other connection can
    // change the files between the checks and the writes.
    VRK_TRY_ASSIGN(auto tx, store::Transaction::begin(*conn, store::Transaction::Kind::Immediate));
    // Asked on the connection already held, since the helper above would go through the store
    // again. The query has no condition on hidden, so a hidden event is accepted too.
    VRK_TRY_ASSIGN(auto rows, conn->query_rows("SELECT 1 FROM events WHERE account_id = ?1 AND uid = ?2 LIMIT 1",
                                               {account_id, uid}, [](const store::Row&) { return 1; }));
    if (rows.empty()) return CoreError::not_found("встреча для вложений");
    VRK_TRY_ASSIGN(auto present, conn->query_rows(kEventFilesQuery, {account_id, uid}, EventFileInfo::from_row));
    // Each id to keep is checked before the first delete; one that is no longer stored refuses the
    // whole change, since the caller worked from an outdated list.
    for (const auto& id : keep)
        if (std::ranges::find(present, id, &EventFileInfo::file_id) == present.end())
            return CoreError::other("вложения встречи изменились; откройте её заново");
    for (const auto& file : present) {
        if (std::ranges::find(keep, file.file_id) != keep.end()) continue;
        VRK_TRY(conn->execute("DELETE FROM event_files WHERE account_id = ?1 AND uid = ?2 AND file_id = ?3",
                              {account_id, uid, file.file_id}));
    }
    // Each added file gets a fresh random id, so two files with the same name can stand side by
    // side.
    for (const auto& file : added)
        VRK_TRY(conn->execute("INSERT INTO event_files (account_id, uid, file_id, name, mime, bytes, created_at) "
                              "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                              {account_id, uid, text::random_uuid(true), file.name, file.mime, file.bytes, now}));
    // Nothing above is lasting until this succeeds, and a failed commit is the caller's answer.
    return tx.commit();
}

}  // namespace vrk::calendar
