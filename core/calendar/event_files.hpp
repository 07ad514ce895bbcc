// What is known of the files attached to one stored calendar event, without
// their bytes. Storing, sending and opening the files is elsewhere.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vrk::store {
class Row;
}

namespace vrk::calendar {

struct EventFileInfo {
    std::string file_id;
    std::string name;
    std::string mime;
    std::int64_t size = 0;  // length of the stored bytes

    static EventFileInfo from_row(const store::Row& row);
    bool operator==(const EventFileInfo&) const = default;
};

// The files of the event with account ?1 and uid ?2, oldest first.
inline constexpr std::string_view kEventFilesQuery =
    "SELECT file_id, name, mime, length(bytes) FROM event_files WHERE account_id = ?1 AND uid = ?2 "
    "ORDER BY created_at, file_id";

}  // namespace vrk::calendar
