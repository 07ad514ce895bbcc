// Hints on a person's card that someone else may be the same human being:
// contacts of the same name at another address, separate cards sharing two
// name stems, and addresses that hold the surname in Latin letters. Joining
// them is the user's choice, made with the address-binding commands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error/result.hpp"
#include "core/persons/person_cards.hpp"

namespace vrk::json {
class Writer;
}
namespace vrk::store {
class Store;
}

namespace vrk::persons {

inline constexpr const char* kSameNameElsewhere = "то же имя с другого адреса";
inline constexpr const char* kSeparateCard = "отдельная карточка с тем же именем";
inline constexpr const char* kSurnameInAddress = "фамилия в адресе";

struct PersonHint {
    std::string email;  // another card's first address, with " +N" for its further ones
    std::string name;   // as stored
    std::string why;    // one of the three texts above
    std::optional<std::int64_t> person_id;  // the other card; none for a bare address

    bool operator==(const PersonHint&) const = default;
};

// Keys "email", "name", "why", "personId" (null for a bare address).
void write_json(json::Writer& w, const PersonHint& hint);

// Contact hints first, then other cards, then surname addresses; none for a
// name shorter than 5 characters. Only contacts the user exchanged letters with
// are offered, never the card's own addresses, and an address is offered once.
// Holds the store lock throughout.
Result<std::vector<PersonHint>> same_name_candidates(store::Store& store, const Person& card);

}  // namespace vrk::persons
