// The organisation index: which directory entry an address has, which mail
// domains are the organisation's own, and which addresses are colleagues on
// the domain of the chosen mailboxes. Built afresh from the stored directory,
// the accounts and the organisation-space settings on every call; what a
// caller makes of an address is address_classes.hpp.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/error/result.hpp"
#include "core/persons/directory_rows.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::persons {

struct OrgIndex {
    // Every directory row (persons' main and alias rows, services) by its address.
    std::unordered_map<std::string, DirectoryEntry> directory;
    // Lower-case domains: the chosen accounts' own (public mail services left
    // out) and those of their organisation-space settings.
    std::unordered_set<std::string> domains;
    // Main and alias addresses of directory persons whose main address is on a
    // non-public domain of a chosen account; every person address when no
    // account is chosen.
    std::unordered_set<std::string> colleagues;
};

// One of the public mail services' domains (compared as lower-case text):
// their users are no organisation.
bool is_public_provider_domain(std::string_view domain);

// The text after the last "@" of the address; the whole of it when it has none.
std::string_view address_domain(std::string_view address);

// For the given account ids (none chooses every account). Each store read takes
// the lock itself. A failure to list the directory or the accounts ends it; an
// unreadable space setting only leaves its domains out.
Result<OrgIndex> org_domain_index(store::Store& store, const std::vector<std::string>& account_ids);

}  // namespace vrk::persons
