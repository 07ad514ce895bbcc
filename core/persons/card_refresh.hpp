// Completing a card from what is known of its addresses: a real name for a
// placeholder one (or a fuller directory form of the name), and the
// directory's title, department and phone where the card has none. What the
// user wrote is never overwritten; nothing else of the card is touched.
#pragma once

#include <cstdint>

#include "core/error/result.hpp"
#include "core/persons/person_cards.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::persons {

// Changes `card` in place and writes its name, role, organisation and fields
// when anything changed; answers whether it did. A failing read ends it before
// the write (the card in memory may be changed already).
Result<bool> refresh_person_from_contacts(store::Store& store, Person& card);

// Every card in turn, after the directory or the contacts changed; answers how
// many were written. The first failure ends it; cards before it stay refreshed.
Result<std::uint64_t> refresh_all_persons(store::Store& store);

}  // namespace vrk::persons
