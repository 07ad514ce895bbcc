// One line of the person lists (the people page, the address lookup, the
// suggested persons): a person's card with the exchange figures and the
// listing's own marks. Only written, never read back; choosing and ordering
// the persons belongs to the listings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/json/strict_parse.hpp"
#include "core/persons/person_cards.hpp"

namespace vrk::json {
class Writer;
}

namespace vrk::persons {

struct PersonListEntry {
    // The person's card.
    std::int64_t id = 0;
    std::string name;
    std::string category;
    std::string org;
    std::string role;
    std::string notes;
    std::string tags;
    json::Value fields = json::Value::object();  // free-form, written with keys in byte order
    std::vector<std::string> emails;
    std::string primary_email;
    std::int64_t updated_at = 0;
    bool curated = false;
    // What the listing adds.
    std::int64_t received = 0;  // summed over the contact figures of all its addresses
    std::int64_t sent = 0;
    std::int64_t last_at = 0;   // 0 when there was no exchange
    bool is_owner = false;
    std::string scope;
    bool in_dossier = false;
    std::string line;

    bool operator==(const PersonListEntry&) const = default;
};

// The card as an entry: the list's own fields at their defaults.
PersonListEntry list_entry_of(Person card);

// All nineteen keys, always written, none as null.
void write_json(json::Writer& w, const PersonListEntry& entry);

}  // namespace vrk::persons
