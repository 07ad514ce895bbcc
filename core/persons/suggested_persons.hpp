// People to propose for the user's dossier: correspondents the user writes to
// or keeps in an address book, who are not yet in the dossier, not the user,
// not colleagues the directory already lists and not robots. Nothing is stored:
// the suggestions are computed afresh and become persons only when the user
// adds them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/error/result.hpp"
#include "core/persons/person_list_entry.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::persons {

// How many suggestions the people page asks for.
inline constexpr std::size_t kSuggestedPersonsLimit = 1000;

// At most `limit` entries for the given mailboxes (none: all), the contacts
// exchanged with most first. A contact counts when the user wrote to it in the
// year before `now` (Unix seconds) or it is in an address book; several
// addresses under one name of two words or more make one entry. Each store read
// takes the lock itself. Failures of the correspondents, the accounts and the
// dossier end it; an organisation index that cannot be built counts as empty.
Result<std::vector<PersonListEntry>> suggested_persons(store::Store& store, const std::vector<std::string>& accounts,
                                                       std::size_t limit, std::int64_t now);

}  // namespace vrk::persons
