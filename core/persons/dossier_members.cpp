/*
 * Reads all memberships in one query, in no set order; narrowing them to a person or mailbox is
 * left to callers such as in_dossier_scope.
 */
#include "core/persons/dossier_members.hpp"

#include "core/store/store.hpp"

namespace vrk::persons {

Result<std::vector<DossierMember>> dossier_members(store::Store& store) {
    auto conn = store.lock();
    return conn->query_rows("SELECT person_id, account_id FROM dossier_members", {},
                            [](const store::Row& r) { return DossierMember{r.integer(0), r.text(1)}; });
}

}  // namespace vrk::persons
