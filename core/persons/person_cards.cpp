/*
 * Turns rows of persons and person_emails into Person values and makes a card for an address that
 * has none. Lookups by address go through the id: the address gives the id, and the id gives the
 * card with its address list. Making a card tries the stored cards first, then the directory, then
 * the contacts, and ends by reading the card back, so a new card has the same form as a found one.
 * The store lock is taken for single steps and let go before calling a function that takes it
 * itself.
 */
#include "core/persons/person_cards.hpp"

#include "core/json/record_reader.hpp"
#include "core/json/writer.hpp"
#include "core/persons/directory_rows.hpp"
#include "core/persons/position_plausibility.hpp"
#include "core/store/store.hpp"
#include "core/text/unicode.hpp"

namespace vrk::persons {

namespace {

// A directory whose alias entries point at each other would otherwise send the
// alias step round for ever; the directory's own writer never chains further.
constexpr int kAliasHops = 4;

// The third argument turns parse exceptions off, so malformed text comes back as a discarded value
// that can be tested for.
json::Value fields_of(const std::string& text) {
    json::Value value = json::Value::parse(text, nullptr, false);
    return value.is_discarded() ? json::Value::object() : value;
}

struct CardValues {
    std::string name, title, phone, org;
};

// An address without a contact gives empty strings, which the caller treats just like a contact
// with blank fields.
Result<CardValues> contact_values(store::Store& store, const std::string& email) {
    auto conn = store.lock();
    VRK_TRY_ASSIGN(auto rows, conn->query_rows("SELECT name, title, phone, org FROM contacts WHERE email = ?1",
                                               {email}, [](const store::Row& r) {
                                                   return CardValues{r.text(0), r.text(1), r.text(2), r.text(3)};
                                               }));
    return rows.empty() ? CardValues{} : std::move(rows.front());
}

// Calls itself for the main address of an alias, one hop fewer each time. Suppose two entries A
// and B name each other: the calls run A with 4 hops, B with 3, A with 2, B with 1, A with 0. The
// last one may not follow the alias and makes the card; on the way back B is bound to it too.
Result<Person> ensure_person_within(store::Store& store, std::string_view email, std::int64_t now, int hops) {
    const std::string address = text::to_lower(email);
    VRK_TRY_ASSIGN(auto found, person_by_email(store, address));
    // A stored binding wins over the directory: an address already on a card is not moved, even if
    // the directory calls it an alias.
    if (found) return std::move(*found);

    VRK_TRY_ASSIGN(auto entry, directory_entry(store, address));
    if (entry && entry->kind == "person" && !entry->primary.empty() && entry->primary != address && hops > 0) {
        VRK_TRY_ASSIGN(Person main, ensure_person_within(store, entry->primary, now, hops - 1));
        {
            // The inner block frees the lock before person() below takes it again.
            auto conn = store.lock();
            VRK_TRY(conn->execute("INSERT OR IGNORE INTO person_emails (email, person_id) VALUES (?1, ?2)",
                                  {address, main.id}));
        }
        // main was read before the alias was bound, so its address list lacks the alias; the
        // second read brings it in.
        VRK_TRY_ASSIGN(auto reread, person(store, main.id));
        return reread ? std::move(*reread) : std::move(main);
    }

    VRK_TRY_ASSIGN(CardValues values, contact_values(store, address));
    // Name and phone override the contact only when the directory has them; title and department
    // override even when blank, so a contact's title is dropped if the directory gives none.
    if (entry && entry->kind == "person") {
        if (!entry->name.empty()) values.name = entry->name;
        values.title = entry->title;
        values.org = entry->dept;
        if (!entry->phone.empty()) values.phone = entry->phone;
    }
    // Without a usable name the part before "@" stands in; an address with no "@" is taken whole,
    // since find then gives npos.
    if (text::trim(values.name).empty()) values.name = address.substr(0, address.find('@'));
    json::Value fields = json::Value::object();
    if (!values.phone.empty()) fields["телефон"] = values.phone;
    const std::string_view org = text::trim(values.org);
    const std::string_view role = text::trim(values.title);

    std::int64_t id = 0;
    {
        auto conn = store.lock();
        VRK_TRY(conn->execute(
            "INSERT INTO persons (name, category, org, role, notes, tags, fields, created_at, updated_at) "
            "VALUES (?1, '', ?2, ?3, '', '', ?4, ?5, ?5)",
            {values.name, is_plausible_org(org) ? org : std::string_view(),
             is_plausible_role(role) ? role : std::string_view(), fields.dump(), now}));
        // Has to be read before the next INSERT and under the same lock, as another insert on this
        // connection would change it.
        id = conn->last_insert_rowid();
        VRK_TRY(conn->execute("INSERT OR REPLACE INTO person_emails (email, person_id) VALUES (?1, ?2)",
                              {address, id}));
    }
    VRK_TRY_ASSIGN(auto created, person(store, id));
    // An empty Person with id 0 is the answer if the card is gone again by the time it is read
    // back.
    return created ? std::move(*created) : Person{};
}

}  // namespace

// Reads by position, so the indexes must change together with the order of kPersonColumns.
Person Person::from_row(const store::Row& row) {
    Person p;
    p.id = row.integer(0);
    p.name = row.text(1);
    p.category = row.text(2);
    p.org = row.text(3);
    p.role = row.text(4);
    p.notes = row.text(5);
    p.tags = row.text(6);
    p.fields = fields_of(row.text(7));
    p.updated_at = row.integer(8);
    // Each of the last two columns has its own try, so an unreadable primary address does not keep
    // the curated mark from being read. Errors from the earlier columns are not caught here.
    try {
        p.primary_email = row.text(9);
    } catch (const store::RowError&) {
    }
    try {
        p.curated = row.integer(10) != 0;
    } catch (const store::RowError&) {
    }
    return p;
}

// The key names must stay the same as those in write_json below, or written cards no longer read
// back.
void Person::read(json::RecordReader& r) {
    r.required("id", id)
        .required("name", name)
        .required("category", category)
        .required("org", org)
        .required("role", role)
        .required("notes", notes)
        .required("tags", tags)
        .required("fields", fields)
        .required("emails", emails)
        .defaulted("primaryEmail", primary_email)
        .required("updatedAt", updated_at)
        .defaulted("curated", curated);
}

void write_json(json::Writer& w, const Person& p) {
    w.begin_object()
        .field("id", p.id)
        .field("name", p.name)
        .field("category", p.category)
        .field("org", p.org)
        .field("role", p.role)
        .field("notes", p.notes)
        .field("tags", p.tags)
        .field("fields", p.fields)
        .field("emails", p.emails)
        .field("primaryEmail", p.primary_email)
        .field("updatedAt", p.updated_at)
        .field("curated", p.curated)
        .end_object();
}

Result<std::optional<Person>> person(store::Store& store, std::int64_t id) {
    std::optional<Person> found;
    {
        auto conn = store.lock();
        VRK_TRY_ASSIGN(auto rows, conn->query_rows("SELECT " + std::string(kPersonColumns) + " FROM persons WHERE id = ?1",
                                                   {id}, Person::from_row));
        // An unknown id leaves here with the empty optional; past this point found holds a card,
        // which the address scan relies on.
        if (rows.empty()) return found;
        found = std::move(rows.front());
    }
    auto conn = store.lock();
    conn->scan("SELECT email FROM person_emails WHERE person_id = ?1 ORDER BY email", {id},
               [&](const store::Row& r) {
                   found->emails.push_back(r.text(0));
                   return true;
               });
    return found;
}

Result<std::optional<std::int64_t>> person_id_by_email(store::Store& store, std::string_view email) {
    auto conn = store.lock();
    VRK_TRY_ASSIGN(auto ids, conn->query_rows("SELECT person_id FROM person_emails WHERE email = ?1", {email},
                                              [](const store::Row& r) { return r.integer(0); }));
    if (ids.empty()) return std::optional<std::int64_t>();
    return std::optional(ids.front());
}

Result<std::optional<Person>> person_by_email(store::Store& store, std::string_view email) {
    // Lower-cased because ensure_person stores addresses that way and the lookup by id compares
    // them exactly.
    VRK_TRY_ASSIGN(auto id, person_id_by_email(store, text::to_lower(email)));
    if (!id) return std::optional<Person>();
    return person(store, *id);
}

Result<Person> ensure_person(store::Store& store, std::string_view email, std::int64_t now) {
    return ensure_person_within(store, email, now, kAliasHops);
}

}  // namespace vrk::persons
