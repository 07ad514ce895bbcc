// Which persons are in the dossier of which mailbox, as stored. Adding and
// removing members is the dossier code's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::persons {

struct DossierMember {
    std::int64_t person_id = 0;
    std::string account_id;

    bool operator==(const DossierMember&) const = default;
};

// Every (person, mailbox) pair. Takes the store lock itself.
Result<std::vector<DossierMember>> dossier_members(store::Store& store);

}  // namespace vrk::persons
