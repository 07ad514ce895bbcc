/*
 * Tests the card against three grounds in turn and stops at the first that holds, so the stored
 * memberships are read only when neither the own card nor a colleague's address settles it.
 */
#include "core/persons/dossier_circle.hpp"

#include <algorithm>

#include "core/persons/dossier_members.hpp"
#include "core/persons/org_index.hpp"
#include "core/persons/owner_card.hpp"

namespace vrk::persons {

Result<bool> in_dossier_scope(store::Store& store, const Person& card, const std::vector<std::string>& accounts,
                              std::int64_t now) {
    if (auto owner = owner_person(store, now); owner.ok() && *owner && card.id > 0 && **owner == card.id) return true;
    VRK_TRY_ASSIGN(const OrgIndex index, org_domain_index(store, accounts));
    if (std::ranges::any_of(card.emails, [&](const std::string& e) { return index.colleagues.contains(e); }))
        return true;
    VRK_TRY_ASSIGN(const auto members, dossier_members(store));
    return std::ranges::any_of(members, [&](const DossierMember& m) {
        // The person alone is not enough: a membership in a mailbox outside a non-empty list does
        // not count.
        return m.person_id == card.id && (accounts.empty() || std::ranges::find(accounts, m.account_id) != accounts.end());
    });
}

}  // namespace vrk::persons
