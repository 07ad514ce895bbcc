/*
 * Builds a list line from a stored person's card and writes such a line as JSON. A listing calls
 * list_entry_of first and then sets its own marks, so a mark it leaves alone goes out at its
 * default.
 */
#include "core/persons/person_list_entry.hpp"

#include "core/json/writer.hpp"

namespace vrk::persons {

PersonListEntry list_entry_of(Person card) {
    PersonListEntry entry;
    entry.id = card.id;
    entry.name = std::move(card.name);
    entry.category = std::move(card.category);
    entry.org = std::move(card.org);
    entry.role = std::move(card.role);
    entry.notes = std::move(card.notes);
    entry.tags = std::move(card.tags);
    // A null would replace the entry's empty object and reach the JSON; a card without fields is
    // therefore written as {}.
    if (!card.fields.is_null()) entry.fields = std::move(card.fields);
    entry.emails = std::move(card.emails);
    entry.primary_email = std::move(card.primary_email);
    entry.updated_at = card.updated_at;
    entry.curated = card.curated;
    return entry;
}

// A member added to PersonListEntry has to be added here by hand as well; nothing fails to compile
// when it is forgotten.
void write_json(json::Writer& w, const PersonListEntry& e) {
    w.begin_object()
        .field("id", e.id)
        .field("name", e.name)
        .field("category", e.category)
        .field("org", e.org)
        .field("role", e.role)
        .field("notes", e.notes)
        .field("tags", e.tags)
        .field("fields", e.fields)
        .field("emails", e.emails)
        .field("primaryEmail", e.primary_email)
        .field("updatedAt", e.updated_at)
        .field("curated", e.curated)
        .field("received", e.received)
        .field("sent", e.sent)
        .field("lastAt", e.last_at)
        .field("isOwner", e.is_owner)
        .field("scope", e.scope)
        .field("inDossier", e.in_dossier)
        .field("line", e.line)
        .end_object();
}

}  // namespace vrk::persons
