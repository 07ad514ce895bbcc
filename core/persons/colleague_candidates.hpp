// The contact search of the address fields and people pickers: the contacts
// overview narrowed and ordered by the chosen mailboxes, with their
// correspondents before others and the colleagues on their company domains
// first. The ranking of one text against the contacts is contacts_overview.hpp.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"
#include "core/persons/contacts_overview.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::persons {

using ContactCandidate = ContactOverview;

// At most `limit` contacts for the text. Without mailboxes: the overview's own
// order, and an organisation index that cannot be built is taken as empty.
// With mailboxes: their correspondents first (alone with `only`), then those on
// the mailboxes' company domains moved ahead; any failure ends the search.
Result<std::vector<ContactCandidate>> colleague_candidates(store::Store& store, std::string_view search,
                                                           std::size_t limit,
                                                           const std::vector<std::string>& account_ids, bool only);

}  // namespace vrk::persons
