// Whether a card belongs to the user's circle for some mailboxes: his own
// card, a colleague of their organisation, or a member of their dossier. The
// person list decides the same for many cards at once in its own pass.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/error/result.hpp"
#include "core/persons/person_cards.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::persons {

// No mailbox given means every mailbox. Establishes the own card first (a
// failure there only leaves that test out); a failing organisation index or
// membership read is the answer. `now` is the Unix second of a card the own
// card's upkeep makes or merges.
Result<bool> in_dossier_scope(store::Store& store, const Person& card, const std::vector<std::string>& accounts,
                              std::int64_t now);

}  // namespace vrk::persons
