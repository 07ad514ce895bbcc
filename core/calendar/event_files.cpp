#include "core/calendar/event_files.hpp"

#include "core/store/connection.hpp"

namespace vrk::calendar {

EventFileInfo EventFileInfo::from_row(const store::Row& row) {
    return EventFileInfo{row.text(0), row.text(1), row.text(2), row.integer(3)};
}

}  // namespace vrk::calendar
