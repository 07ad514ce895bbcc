// Who a short search text means: every correspondent of the contacts table and
// every main directory address, completed from the directory and the person
// cards, ranked by how much the user deals with them, one entry per person.
// The colleague ranking of the chosen mailboxes is colleague_candidates.hpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"
#include "core/persons/org_index.hpp"

namespace vrk::json {
class Writer;
}
namespace vrk::store {
class Store;
}

namespace vrk::persons {

struct ContactOverview {
    std::string email;          // the person's chosen address, else the canonical one
    std::string name;
    std::string title;          // the role line
    std::string phone;
    std::string org;            // as the contacts table has it; empty for a directory entry
    std::string address_class;  // "service", "org" or "external"
    std::int64_t received = 0;
    std::int64_t sent = 0;
    std::int64_t copied = 0;
    std::int64_t last_at = 0;   // Unix seconds

    bool operator==(const ContactOverview&) const = default;
};

// Keys "email", "name", "received", "sent", "copied", "lastAt", "title",
// "phone", "org", "kind" (the address class), in this order.
void write_json(json::Writer& w, const ContactOverview& contact);

// At most `limit` entries, best first. A blank search text matches everybody.
// With `domains`, more candidates are picked before those of the domains are
// moved ahead, so a colleague outranks a busier outsider. Holds the store lock
// for the whole call: the caller builds `index` before (that takes the lock).
Result<std::vector<ContactOverview>> contacts_overview(store::Store& store, std::string_view search,
                                                       std::size_t limit, const OrgIndex& index,
                                                       const std::vector<std::string>& domains);

}  // namespace vrk::persons
