// The events of a CalDAV calendar merged into the store: one server resource
// written over the local rows it stands for, the rows a fetched window no
// longer holds removed, and the invitations no server calendar knows marked.
// Fetching the resources is core/calendar/caldav; the order of a sync is
// app/calendar/caldav_sync.hpp's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::calendar {

// One calendar resource as the server reported it.
struct ServerItem {
    std::string href;
    std::string etag;  // without quotes; empty when the server gave none
    std::string data;  // the iCalendar text; several instances when the server expanded a series
    bool operator==(const ServerItem&) const = default;
};

// A mail account's address, by which the user is found among attendees.
struct UserAddress {
    std::string account_id;
    std::string address;  // lower case
};

// Writes the instances of the item into the account's calendar and answers
// how many were written. The server copy wins over the stored row of the same
// key (the larger sequence is kept, the letter link and a stored answer stay
// unless the server gives one, a moved start is reminded again). An event
// the user deleted here is not brought back: its deletion is marked pending
// with the item's href and entity tag, for the server. A local copy of the
// same meeting (no server reference, times within 5 minutes, same UID or a
// matching title) gives its letter and answer to the server copy and goes.
// Instances of the item's href that the server no longer sends are removed.
// Other mailboxes of the user get the answers their addresses gave. Under
// one hold of the store lock; the first store error ends it.
Result<std::uint64_t> upsert_server_event(store::Store& store, const std::string& account_id,
                                          const std::string& calendar_href, const ServerItem& item,
                                          const std::vector<UserAddress>& user_addresses);

// The account's events of that calendar overlapping [from, to) whose href is
// not kept: removed, or, when a letter brought them, detached from the server
// and marked orphan. Answers the number removed.
Result<std::uint64_t> prune_calendar_range(store::Store& store, const std::string& account_id,
                                           const std::string& calendar_href, std::int64_t from, std::int64_t to,
                                           const std::vector<std::string>& kept_hrefs);

// After a sync: events on a server are no orphans; an invitation starting in
// [from, to) that no server calendar holds, not cancelled and whose letter
// came more than an hour before `now`, is one.
Status mark_orphan_events(store::Store& store, const std::string& account_id, std::int64_t from, std::int64_t to,
                          std::int64_t now);

}  // namespace vrk::calendar
