// Finding the persons a short query means, for address pickers and the
// matching of chat members: stored persons ranked by their name's match and
// the query words in their organisation and addresses, filled up with persons
// made on the spot for well-matching names of the directory, the address books
// and the contacts. The people page's list is person_list.hpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"
#include "core/persons/person_list_entry.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::persons {

// The most persons one look-up answers, and how many it answers unasked.
inline constexpr std::size_t kLookupMostPersons = 30;
inline constexpr std::size_t kLookupDefaultPersons = 8;

// At most `limit` entries, best first, never the user's own card; each with an
// empty scope and line, zero figures, not the owner and in the dossier. A
// query without a word of 2 characters lists the most recently changed
// persons. When fewer than `limit` persons match well, up to 5 outside names
// that match every query word become persons (`now` is their creation time),
// named so when nothing better than their address named them; they stay even
// when a later step fails. Fails only when the addresses or the
// persons cannot be read.
Result<std::vector<PersonListEntry>> person_lookup(store::Store& store, std::string_view query, std::size_t limit,
                                                   std::int64_t now);

}  // namespace vrk::persons
