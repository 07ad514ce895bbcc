// Where a stored event lives on its mailbox's CalDAV server: the href, entity
// tag and calendar of its row in the store. Talking to the server is
// event_resources.hpp; the links and their calendars are caldav_accounts.hpp.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/error/result.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::calendar::caldav {

struct EventServerRef {
    std::string href;
    std::string etag;  // empty when none is known
    std::string calendar;
    bool operator==(const EventServerRef&) const = default;
};

// The reference of the account's row with that uid, or of one of its stored
// instances ("uid#…"), that is on a server; the uid is compared literally.
// Nothing when no such row has one.
Result<std::optional<EventServerRef>> event_server_ref(store::Store& store, std::string_view account_id,
                                                       std::string_view uid);

// Stores the reference of exactly the row (account, uid) after an upload; its
// instances keep theirs.
Status set_event_server_ref(store::Store& store, std::string_view account_id, std::string_view uid,
                            const EventServerRef& ref);

}  // namespace vrk::calendar::caldav
