/*
 * Fills gaps in person cards from the directory and the contacts table. For each card the
 * directory entry is read first, then the name is settled, then role, organisation and phone, and
 * a single UPDATE follows if something changed. Changes are made in the card in memory, so the
 * tests for empty values see what earlier steps set. The lock is taken for short stretches and not
 * kept between the reads and the write.
 */
#include "core/persons/card_refresh.hpp"

#include <algorithm>
#include <string>

#include "core/persons/address_classes.hpp"
#include "core/persons/directory_rows.hpp"
#include "core/persons/position_plausibility.hpp"
#include "core/store/store.hpp"
#include "core/text/unicode.hpp"

namespace vrk::persons {

namespace {

// One mirrored address is enough to reject a proposed name, whereas is_placeholder wants the
// card's name to mirror all of them.
bool mirrors_any(std::string_view name, const std::vector<std::string>& emails) {
    return std::ranges::any_of(emails, [&](const std::string& e) { return name_mirrors_address(name, e); });
}

// A name that says no more than the addresses, or none at all.
bool is_placeholder(const Person& card) {
    // A card without addresses counts as a placeholder too, but contact_name then has nothing to
    // go through and offers no name.
    if (text::trim(card.name).empty() || card.emails.empty()) return true;
    return std::ranges::all_of(card.emails, [&](const std::string& e) { return name_mirrors_address(card.name, e); });
}

// The first contact name, trimmed, that is more than its own address.
Result<std::optional<std::string>> contact_name(store::Store& store, const std::vector<std::string>& emails) {
    for (const auto& email : emails) {
        // The lock lives for one turn of the loop, so it is released between addresses.
        auto conn = store.lock();
        VRK_TRY_ASSIGN(auto names, conn->query_rows("SELECT name FROM contacts WHERE email = ?1", {email},
                                                    [](const store::Row& r) { return r.text(0); }));
        if (names.empty()) continue;
        const std::string_view name = text::trim(names.front());
        if (!name.empty() && !name_mirrors_address(name, email)) return std::optional<std::string>(name);
    }
    return std::optional<std::string>();
}

// Whether the directory's name is a fuller form of the card's: longer, and
// holding each of its words (in any order, any letter case).
bool is_fuller_form(std::string_view fuller, std::string_view name) {
    // Lengths are compared in characters, and an equal length is refused, so the same words in
    // another order do not rename a card. "North Desk" (10) can become "Desk North East" (15); "N.
    // Desk" cannot, because "n." is not among its words.
    if (text::char_count(fuller) <= text::char_count(name)) return false;
    const std::string lower_fuller = text::to_lower(fuller), lower_name = text::to_lower(name);
    const auto theirs = text::white_space_pieces(lower_fuller);
    return std::ranges::all_of(text::white_space_pieces(lower_name), [&](std::string_view w) {
        return std::ranges::find(theirs, w) != theirs.end();
    });
}

}  // namespace

Result<bool> refresh_person_from_contacts(store::Store& store, Person& card) {
    VRK_TRY_ASSIGN(const auto entry, directory_person_of_any(store, card.emails));
    bool changed = false;
    bool renamed = false;
    if (is_placeholder(card)) {
        const std::string_view directory_name = entry ? text::trim(entry->name) : std::string_view();
        // The directory's name goes before a contact's, but one that merely repeats an address
        // would leave the card a placeholder, so the contacts are asked instead.
        if (!directory_name.empty() && !mirrors_any(directory_name, card.emails)) {
            card.name = directory_name;
            renamed = true;
        } else {
            VRK_TRY_ASSIGN(const auto name, contact_name(store, card.emails));
            if (name) {
                card.name = *name;
                renamed = true;
            }
        }
    }
    // Reached by a card with a real name and by a placeholder for which no better name was found;
    // a name set just above is not replaced again.
    if (!renamed && entry && !text::trim(card.name).empty()) {
        const std::string_view fuller = text::trim(entry->name);
        if (is_fuller_form(fuller, text::trim(card.name)) && !mirrors_any(fuller, card.emails)) {
            card.name = fuller;
            renamed = true;
        }
    }
    changed = renamed;
    if (entry) {
        if (text::trim(card.role).empty() && is_plausible_role(entry->title)) {
            card.role = entry->title;
            changed = true;
        }
        if (text::trim(card.org).empty() && is_plausible_org(entry->dept)) {
            card.org = entry->dept;
            changed = true;
        }
        // The key is added only to a JSON object. A key that is already there wins, even if its
        // value is empty.
        if (!entry->phone.empty() && card.fields.is_object() && !card.fields.contains("телефон")) {
            card.fields["телефон"] = entry->phone;
            changed = true;
        }
    }
    if (!changed) return false;
    auto conn = store.lock();
    // All four columns are written from the card in memory, changed or not, so an outdated card
    // would put old values back. The columns updated_at and curated are left out, which keeps a
    // refresh from passing as an edit by hand.
    VRK_TRY(conn->execute("UPDATE persons SET name = ?2, role = ?3, org = ?4, fields = ?5 WHERE id = ?1",
                          {card.id, text::trim(card.name), text::trim(card.role), text::trim(card.org),
                           card.fields.dump()}));
    return true;
}

Result<std::uint64_t> refresh_all_persons(store::Store& store) {
    std::vector<std::int64_t> ids;
    {
        // The ids are read first so that the lock is not held across the cards.
        auto conn = store.lock();
        VRK_TRY_ASSIGN(ids, conn->query_rows("SELECT id FROM persons", {}, [](const store::Row& r) { return r.integer(0); }));
    }
    std::uint64_t changed = 0;
    for (const auto id : ids) {
        VRK_TRY_ASSIGN(auto card, person(store, id));
        // A card can disappear after the ids were read, since the lock was released; it is skipped
        // and not counted.
        if (!card) continue;
        VRK_TRY_ASSIGN(const bool refreshed, refresh_person_from_contacts(store, *card));
        if (refreshed) ++changed;
    }
    return changed;
}

}  // namespace vrk::persons
