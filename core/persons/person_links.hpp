// A person's links to the same person elsewhere (a Telegram chat or user, a
// chat account), as stored. Making, confirming and declining links are not here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::persons {

struct PersonLink {
    std::string kind;  // "tg" for Telegram
    std::string key;   // for Telegram the decimal chat or user id
    std::int64_t person_id = 0;
    std::string title;
    std::string how;
    bool confirmed = false;
    bool operator==(const PersonLink&) const = default;
};

// In the order the links were made.
Result<std::vector<PersonLink>> person_links_of(store::Store& store, std::int64_t person_id);

}  // namespace vrk::persons
