// What the user changes on a card by hand: its written fields and which of its
// addresses is the chosen one (also the user's own primary address when it is
// one of his). Addresses, merging and dossier membership are elsewhere.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/error/result.hpp"
#include "core/persons/person_cards.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::persons {

// Stores the card's name, category, organisation, role and tags trimmed, its
// notes as written and its fields as compact JSON, and marks it shaped by hand.
// An id below 1 makes a new card (without a chosen address) and answers its
// id; otherwise the row of that id is rewritten, with the chosen address
// trimmed and lower-cased, and the given id is answered even when no row has
// it. The card's addresses are never written here. `now` is the Unix second.
Result<std::int64_t> save_person(store::Store& store, const Person& card, std::int64_t now);

// Makes the address (trimmed, lower-cased) the card's chosen one when it is one
// of the card's; otherwise the card stays as it is. When the address as given
// is one of the user's own (ASCII case aside), it also becomes the setting
// "owner_primary", whether or not the card holds it; an unreadable identity
// skips that.
Status set_primary_email(store::Store& store, std::int64_t person_id, std::string_view email);

}  // namespace vrk::persons
