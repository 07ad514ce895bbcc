/*
 * Looks up which cards hold the user's addresses, settles on one card id, walks the addresses
 * again to bind those not yet on that card, and last writes primary address, category and name.
 * The second walk depends on the first, since it compares with the id settled there.
 */
#include "core/persons/owner_card.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "core/persons/address_binding.hpp"
#include "core/persons/person_cards.hpp"
#include "core/persons/user_identity.hpp"
#include "core/store/store.hpp"
#include "core/text/unicode.hpp"

namespace vrk::persons {

Result<std::optional<std::int64_t>> owner_person(store::Store& store, std::int64_t now) {
    VRK_TRY_ASSIGN(const UserIdentity me, user_identity(store));
    if (me.addrs.empty()) return std::optional<std::int64_t>{};

    // Distinct ids only: two addresses on one card must not lead to merging that card into itself.
    std::vector<std::int64_t> cards;
    for (const auto& address : me.addrs) {
        VRK_TRY_ASSIGN(const auto id, person_id_by_email(store, address));
        if (id && std::ranges::find(cards, *id) == cards.end()) cards.push_back(*id);
    }
    std::int64_t owner = 0;
    if (cards.empty()) {
        VRK_TRY_ASSIGN(const Person card, ensure_person(store, me.primary.empty() ? me.addrs.front() : me.primary, now));
        owner = card.id;
    } else {
        // The smallest id survives, so the own card stays the same one as
        // mailboxes are added.
        std::ranges::sort(cards);
        owner = cards.front();
        for (std::size_t i = 1; i < cards.size(); ++i) VRK_TRY(merge_persons(store, owner, cards[i], now));
    }

    for (const auto& address : me.addrs) {
        VRK_TRY_ASSIGN(const auto id, person_id_by_email(store, address));
        // An address without a card gives an empty optional, which never equals owner, so it goes
        // on to the INSERT.
        if (id == owner) continue;
        auto conn = store.lock();
        VRK_TRY(conn->execute("INSERT OR REPLACE INTO person_emails (email, person_id) VALUES (?1, ?2)", {address, owner}));
    }
    // An empty name becomes NULL, so COALESCE below leaves the stored name alone.
    const std::optional<std::string> name = me.name.empty() ? std::nullopt : std::optional<std::string>(me.name);
    auto conn = store.lock();
    VRK_TRY(conn->execute(
        "UPDATE persons SET primary_email = ?2, category = CASE WHEN category IN ('', 'сервис') THEN 'я' ELSE category "
        "END, name = COALESCE(?3, name) WHERE id = ?1",
        {owner, text::to_lower(me.primary), name}));
    return std::optional<std::int64_t>(owner);
}

}  // namespace vrk::persons
