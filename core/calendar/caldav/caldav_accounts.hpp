// The CalDAV links of mail accounts in the store (tables caldav and
// caldav_calendars): saving a link with the calendars its server lists, and
// listing the links with their calendars. The password is the vault's, never
// here; talking to the server is the CalDAV client's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/calendar/caldav/calendar_listing.hpp"
#include "core/error/result.hpp"

namespace vrk::json {
class Writer;
}
namespace vrk::store {
class Store;
}

namespace vrk::calendar::caldav {

struct CalDavCalendar {
    std::string href;
    std::string name;  // the display name
    std::string color;
    bool enabled = false;
    bool is_default = false;
    bool operator==(const CalDavCalendar&) const = default;
};

struct CalDavAccount {
    std::string account_id;
    std::string url;
    std::string username;
    bool enabled = false;
    std::int64_t last_sync = 0;  // Unix seconds of the last successful sync; 0 before the first
    std::string status;          // empty, or the text of the last failure
    std::vector<CalDavCalendar> calendars;
    bool operator==(const CalDavAccount&) const = default;
};

// {"href","name","color","enabled","isDefault"}, in that order.
void write_json(json::Writer& w, const CalDavCalendar& calendar);
// {"accountId","url","username","enabled","lastSync","status","calendars"}, in that order.
void write_json(json::Writer& w, const CalDavAccount& account);

// Creates the account's link, or gives an existing one the new url and user
// name, enables it again and clears its status (its last sync stays). Adds the
// calendars it does not have; a known calendar gets the new name and colour
// and keeps its switches; calendars missing from the list stay. When then no
// calendar of the account is the default, the one stored first becomes it.
// Statement by statement: a failure leaves the earlier ones applied.
Status save_caldav_account(store::Store& store, std::string_view account_id, std::string_view url,
                           std::string_view username, const std::vector<DavCalendar>& calendars);

// Every link with its calendars, the default calendar first, then by name (in
// byte order), names passed through calendar_display_name. Rows that cannot be
// read are left out. The lock is taken for the links and again for each
// link's calendars.
Result<std::vector<CalDavAccount>> list_caldav_accounts(store::Store& store);

// Where new events of the link go: its first calendar marked default, in the
// link's order, whether switched on or not; nothing when none is marked.
const CalDavCalendar* default_calendar(const CalDavAccount& link);

// Records how the link's last calendar work went: a success also sets the last
// sync to `now`; a failure keeps the time of the last success.
Status set_caldav_status(store::Store& store, std::string_view account_id, std::string_view status,
                         bool succeeded, std::int64_t now);

// Switches one calendar of the link on or off and marks it default or not.
// Making it the default takes the mark from every other calendar of the
// link; unmarking the default leaves the link without one. An unknown href
// changes that calendar nothing. Under one hold of the lock.
Status set_calendar_flags(store::Store& store, std::string_view account_id, std::string_view href, bool enabled,
                          bool is_default);

// Removes the link and its calendars with the events that only the server
// had (not brought by a letter, not the program's own); every other event of
// the account stays, as a local one without server reference.
Status delete_caldav_account(store::Store& store, std::string_view account_id);

}  // namespace vrk::calendar::caldav
