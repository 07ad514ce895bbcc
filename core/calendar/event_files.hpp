// The files attached to one stored calendar event: their list without bytes,
// one file's content, the whole set as letter attachments, and replacing the
// set when a meeting is saved. Checking the files the page sends is the
// invitations' (app/invitations/meeting_files.hpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"
#include "core/mail/outgoing/outgoing.hpp"
#include "core/store/connection.hpp"

namespace vrk::json {
class Writer;
}
namespace vrk::store {
class Store;
}  // namespace vrk::store

namespace vrk::calendar {

struct EventFileInfo {
    std::string file_id;
    std::string name;
    std::string mime;
    std::int64_t size = 0;  // length of the stored bytes

    static EventFileInfo from_row(const store::Row& row);
    bool operator==(const EventFileInfo&) const = default;
};

// {"id","name","mime","size"}, in that order.
void write_json(json::Writer& w, const EventFileInfo& file);

// The files of the event with account ?1 and uid ?2, oldest first.
inline constexpr std::string_view kEventFilesQuery =
    "SELECT file_id, name, mime, length(bytes) FROM event_files WHERE account_id = ?1 AND uid = ?2 "
    "ORDER BY created_at, file_id";

// The files stored under exactly (account, uid), oldest first and by id among
// files of one moment. The event itself must be visible (found as
// find_event_by_uid finds it, so a series' instance will do): files left
// behind by a deleted event stay unreachable. Else "не найдено: встреча".
Result<std::vector<EventFileInfo>> list_event_files(store::Store& store, const std::string& account_id,
                                                    const std::string& uid);

// One such file whole, its content in base64; "не найдено: встреча" as above,
// "не найдено: вложение встречи" for a file the event does not have.
Result<mail::OutAttachment> read_event_file(store::Store& store, const std::string& account_id,
                                            const std::string& uid, const std::string& file_id);

// A file for a meeting as the page sent it, checked and decoded.
struct NewEventFile {
    std::string name;
    std::string mime;
    store::Blob bytes;
    bool operator==(const NewEventFile&) const = default;
};

// Every file of the meeting as a letter attachment (content in base64), in the
// listing's order; a file deleted between the listing and its read is left out.
Result<std::vector<mail::OutAttachment>> event_files_as_attachments(store::Store& store,
                                                                    const std::string& account_id,
                                                                    const std::string& uid);

// In one transaction: the meeting's files not in `keep` are deleted and `added`
// stored under fresh ids, created at `now`. "не найдено: встреча для
// вложений" when the account has no row of that uid, and "вложения встречи
// изменились; откройте её заново" when a kept id is no longer there; then
// nothing changes.
Status set_event_files(store::Store& store, const std::string& account_id, const std::string& uid,
                       const std::vector<std::string>& keep, const std::vector<NewEventFile>& added,
                       std::int64_t now);

}  // namespace vrk::calendar
