// The event lookup and the file read take the store lock one after the other,
// not together: a file replaced by an invitation edit between them is answered
// as missing or as its new content, both of which the card copes with.
#include "core/calendar/event_files.hpp"

#include "core/calendar/event_rows.hpp"
#include "core/calendar/events_query.hpp"
#include "core/json/writer.hpp"
#include "core/store/connection.hpp"
#include "core/store/store.hpp"
#include "core/text/base64.hpp"

namespace vrk::calendar {
namespace {

Status require_visible_event(store::Store& store, const std::string& account_id, const std::string& uid) {
    VRK_TRY_ASSIGN(auto found, find_event_by_uid(store, account_id, uid));
    if (!found) return CoreError::not_found("встреча");
    return Status{};
}

}  // namespace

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

Result<std::vector<EventFileInfo>> list_event_files(store::Store& store, const std::string& account_id,
                                                    const std::string& uid) {
    VRK_TRY(require_visible_event(store, account_id, uid));
    auto conn = store.lock();
    return conn->query_rows(kEventFilesQuery, {account_id, uid}, EventFileInfo::from_row);
}

Result<mail::OutAttachment> read_event_file(store::Store& store, const std::string& account_id,
                                            const std::string& uid, const std::string& file_id) {
    VRK_TRY(require_visible_event(store, account_id, uid));
    VRK_TRY_ASSIGN(auto file, event_file(store, account_id, uid, file_id));
    if (!file) return CoreError::not_found("вложение встречи");
    return mail::OutAttachment{std::move(file->name), std::move(file->mime), text::base64_encode(file->bytes)};
}

}  // namespace vrk::calendar
