// The dossier of a mailbox: putting a correspondent's card into it, taking it
// out again (recoverably), hiding an address from the suggestions, the
// address-book addresses of some mailboxes and the counters of the dossier
// screen. Who counts as in the dossier for a card is dossier_circle.hpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/error/result.hpp"
#include "core/persons/person_cards.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::persons {

// Finds or makes the card of the address (trimmed, lower-cased) and puts it
// into the dossier of each given mailbox, or of every mailbox when none is
// given; of several, only those whose letters know one of the card's addresses
// (all of them when none does); with no mailbox at all, under the empty
// account id. An existing membership keeps its time; the address is no longer
// hidden. `now` is the Unix second of a new membership. Answers the card as it
// reads afterwards, marked as kept by hand (the stored mark is not written).
Result<Person> add_to_dossier(store::Store& store, std::string_view email, const std::vector<std::string>& accounts,
                              std::int64_t now);

// Takes the card out of the dossier of the given mailboxes (of every one when
// none is given). The memberships go into one trash item first, titled with
// the card's name ("Карточка досье" when blank), so the removal can be undone;
// a failure to file them deletes nothing. The card, its addresses and notes
// stay. No membership in those mailboxes: nothing is filed or deleted.
Status remove_from_dossier(store::Store& store, std::int64_t person_id, const std::vector<std::string>& accounts,
                           std::int64_t now);

// Keeps the address (trimmed, lower-cased) out of the suggested persons until
// it is added to the dossier; hiding it again only renews the time.
Status hide_email(store::Store& store, std::string_view email, std::int64_t now);

// The lower-cased address-book addresses of the given mailboxes, of every
// mailbox when none is given.
Result<std::unordered_set<std::string>> book_email_set(store::Store& store, const std::vector<std::string>& accounts);

// What the dossier screen counts for the chosen mailboxes (none: all).
struct DossierCounts {
    std::int64_t book = 0;     // address-book people who are not the user, colleagues or services
    std::int64_t book_in = 0;  // of those, the ones in the dossier of a chosen mailbox
    std::int64_t dir = 0;      // directory people of the chosen mailboxes' organisation
    bool operator==(const DossierCounts&) const = default;
};

// {"dir":…,"book":…,"bookIn":…}
void write_json(json::Writer& w, const DossierCounts& counts);

// The first failing store read is the answer; no partial counts.
Result<DossierCounts> dossier_overview(store::Store& store, const std::vector<std::string>& accounts);

}  // namespace vrk::persons
