/*
 * Writes the hand-made changes of a card to the persons table. save_person inserts or rewrites a
 * whole row depending on the id, while set_primary_email touches one column and possibly a
 * setting. Texts are normalised on the way into the statements, and the caller's card is left
 * unchanged, so it may differ from the stored row.
 */
#include "core/persons/card_editing.hpp"

#include <algorithm>
#include <string>

#include "core/persons/user_identity.hpp"
#include "core/store/store.hpp"
#include "core/text/ascii_case.hpp"
#include "core/text/unicode.hpp"

namespace vrk::persons {

Result<std::int64_t> save_person(store::Store& store, const Person& card, std::int64_t now) {
    const std::string_view name = text::trim(card.name), category = text::trim(card.category),
                           org = text::trim(card.org), role = text::trim(card.role), tags = text::trim(card.tags);
    const std::string fields = card.fields.dump();
    auto conn = store.lock();
    if (card.id < 1) {
        VRK_TRY(conn->execute(
            "INSERT INTO persons (name, category, org, role, notes, tags, fields, created_at, updated_at, curated) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8, 1)",
            {name, category, org, role, card.notes, tags, fields, now}));
        // The lock taken above is still held, so no other insert made under it can come between
        // and change the last row id.
        return conn->last_insert_rowid();
    }
    VRK_TRY(conn->execute("UPDATE persons SET name = ?2, category = ?3, org = ?4, role = ?5, notes = ?6, tags = ?7, "
                          "fields = ?8, updated_at = ?9, primary_email = ?10, curated = 1 WHERE id = ?1",
                          {card.id, name, category, org, role, card.notes, tags, fields, now,
                           text::to_lower(text::trim(card.primary_email))}));
    return card.id;
}

Status set_primary_email(store::Store& store, std::int64_t person_id, std::string_view email) {
    // The identity and the setting go through the store, before this function takes its own lock.
    // A failed setting write ends the call with the card unchanged.
    if (auto me = user_identity(store); me.ok() &&
        std::ranges::any_of(me->addrs, [&](const std::string& own) { return text::equal_ignoring_ascii_case(own, email); }))
        VRK_TRY(store.set_setting("owner_primary", text::to_lower(email)));
    auto conn = store.lock();
    // The subquery keeps the chosen address among the card's own; when it is not there, no row is
    // updated and the call still succeeds.
    VRK_TRY(conn->execute("UPDATE persons SET primary_email = ?2 WHERE id = ?1 AND ?2 IN "
                          "(SELECT email FROM person_emails WHERE person_id = ?1)",
                          {person_id, text::to_lower(text::trim(email))}));
    return {};
}

}  // namespace vrk::persons
