// Moving addresses between person cards: merging one card into another,
// linking an address to a card, putting several addresses on one card and
// unlinking an address. The user's own card is owner_card.hpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::persons {

// Merges card `from` into card `into`: its addresses and dossier memberships
// move over, notes and tags are joined, and `into` takes `from`'s category,
// organisation, role and chosen address only where its own is empty; `from` is
// deleted. Nothing happens when the two are one card or either is missing.
// All of it or nothing is written. `now` is the Unix second of the change.
Status merge_persons(store::Store& store, std::int64_t into, std::int64_t from, std::int64_t now);

// Links the lower-cased address to the card and marks the card shaped by hand;
// an address of another card brings that whole card along (merge_persons).
Status assign_email(store::Store& store, std::int64_t person_id, std::string_view email, std::int64_t now);

// Puts the addresses (trimmed, lower-cased; those without "@" dropped) on the
// card of the first one that has a card. False when none has a card or all
// are already on it; the first failing link ends it, earlier links staying.
Result<bool> unite_emails(store::Store& store, const std::vector<std::string>& emails, std::int64_t now);

// Frees the lower-cased (not trimmed) address from its card. The card stays,
// even without addresses, and keeps it as its chosen address; an address of
// nobody changes nothing.
Status remove_person_email(store::Store& store, std::string_view email);

}  // namespace vrk::persons
