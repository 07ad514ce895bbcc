// The people page's list: the stored persons, contacts that are no person yet
// and organisation colleagues from the directory, each with its exchange
// figures, address class, one-line description and whether it belongs to the
// dossier of the chosen mailboxes; and the count of the dossier view, kept a
// minute. The name look-up of address pickers is person_lookup.hpp.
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

// How many entries the people page asks for, and how many the count looks at.
inline constexpr std::size_t kPersonsPageLimit = 400;
inline constexpr std::size_t kPersonsCountLimit = 100'000;

// At most `limit` entries for the search text `query` and the `category` (a
// category, or one of the views "@org", "@ext", "@dir", "@book"), for the
// given mailboxes (none: all). Without a search text the list is the dossier
// (and, for "@book", the address-book people). The owner comes first, then the
// dossier, then the latest exchange. The first listing after the store opened
// clears organisation and role values that cannot be such; a person named
// only after its address takes the directory's name for good. Failures of the
// own card and of the organisation index only leave them out; the clean-up,
// the correspondents, the dossier and the reads of persons and contacts fail
// the listing. `now` is the Unix second for the own card's upkeep.
Result<std::vector<PersonListEntry>> persons_list(store::Store& store, std::string_view query, std::string_view category,
                                                  std::size_t limit, const std::vector<std::string>& accounts,
                                                  std::int64_t now);

// The number of entries of the dossier view of the mailboxes (any order),
// without the page's cap. A count taken less than 60 seconds before `now` is
// answered again; a failed listing is not kept.
Result<std::int64_t> persons_count(store::Store& store, std::vector<std::string> accounts, std::int64_t now);

}  // namespace vrk::persons
