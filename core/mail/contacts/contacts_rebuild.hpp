// The contact list derived from the stored letters and the address books: who
// the user corresponds with, how often in each direction, the name the address
// goes by, its title, phone and organisation. The whole table is recomputed
// and replaced at once; nothing edits it row by row. Persons are not here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/error/result.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::mail {

// One address being counted.
struct ContactTally {
    std::string email;  // as it will be stored
    std::string name;
    std::string title;
    std::string phone;
    std::string org;             // set only from the address book
    std::int64_t received = 0;   // letters from the address
    std::int64_t sent = 0;       // To/Cc of the user's own letters
    std::int64_t copied = 0;     // To/Cc of other people's letters
    std::int64_t last_at = 0;    // the latest date of a letter that counted

    bool operator==(const ContactTally&) const = default;
};

using ContactTallies = std::unordered_map<std::string, ContactTally>;

// One raw piece of an address list as a contact address: trimmed, stripped of
// "<" and ">" at both ends, lower-cased. Nothing for a text without "@", one
// of the user's own addresses, or a robot ("no-reply…", "noreply…",
// "mailer-daemon…"); otherwise the address, with an empty tally made for it.
std::optional<std::string> contact_address(std::string_view piece, const std::unordered_set<std::string>& own,
                                           ContactTallies& tallies);

// Recomputes the contacts from every letter outside junk and shared mailboxes
// and from the address books, replaces the table in one transaction and then
// empties the correspondents cache. Answers the number of rows written. On any
// failure the table keeps its previous content. Takes the lock per step.
Result<std::uint64_t> rebuild_contacts(store::Store& store);

// The rebuild as the store's opening runs it when the table is empty.
Status rebuild_contacts_at_open(store::Store& store);

// The stored name of the address (looked up lower-cased); empty without a row.
Result<std::string> contact_name(store::Store& store, std::string_view email);

}  // namespace vrk::mail
