#include "core/persons/person_list_entry.hpp"

#include "core/json/writer.hpp"

namespace vrk::persons {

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
