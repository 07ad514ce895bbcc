/*
 * Builds the list of people from three sources, in this order: stored cards, contacts without a
 * card, and directory colleagues found in neither. A set of seen addresses passes from one source
 * to the next, so an earlier source wins over a later one. What the sources need is gathered in
 * Inputs first; the sources then run under a single hold of the store lock. Filtering, sorting and
 * cutting to the limit come after, on the finished entries. The count runs the same listing with
 * no search and no category and keeps the number for a while.
 */
#include "core/persons/person_list.hpp"

#include <algorithm>
#include <any>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/persons/address_classes.hpp"
#include "core/persons/correspondents.hpp"
#include "core/persons/directory_rows.hpp"
#include "core/persons/dossier.hpp"
#include "core/persons/dossier_members.hpp"
#include "core/persons/org_index.hpp"
#include "core/persons/owner_card.hpp"
#include "core/persons/position_plausibility.hpp"
#include "core/persons/service_sender.hpp"
#include "core/store/partial_scan.hpp"
#include "core/store/store.hpp"
#include "core/text/unicode.hpp"

namespace vrk::persons {
namespace {

constexpr std::string_view kService = "сервис";
// A count this young is answered again: the page asks for it on every view.
constexpr std::int64_t kCountFreshSeconds = 60;

// The most recent contacts first; older ones are found by searching the persons.
constexpr std::string_view kContactsQuery =
    "SELECT c.email, c.name, c.received, c.sent, c.last_at, c.title, c.org, c.phone FROM contacts c\n"
    "WHERE c.email NOT IN (SELECT email FROM person_emails) AND (c.received > 0 OR c.sent > 0 OR c.email IN (SELECT "
    "email FROM book))\n"
    "ORDER BY c.last_at DESC LIMIT 3000";

// Values picked up from letter headers before their checks existed; cleared
// once per run, so the listing does not pay for it every time.
Status clean_up_positions(store::Store& store) {
    struct Row {
        std::int64_t id;
        std::string org;
        std::string role;
    };
    // Rows are collected first and changed afterwards, so no UPDATE runs on persons while the scan
    // is still reading it.
    std::vector<Row> rows;
    {
        auto conn = store.lock();
        VRK_TRY(store::partial_scan(*conn, "SELECT id, org, role FROM persons WHERE org != '' OR role != ''", {},
                                    [&](const store::Row& r) { rows.push_back({r.integer(0), r.text(1), r.text(2)}); }));
    }
    auto conn = store.lock();
    for (const auto& row : rows) {
        // An organisation must pass two tests to stay: plausible as one, and specific enough that
        // specific_group_name gives a non-empty result. The role is judged separately, so one may
        // be cleared while the other stays.
        if (!row.org.empty() && !(is_plausible_org(row.org) && !specific_group_name(row.org).empty()))
            VRK_TRY(conn->execute("UPDATE persons SET org = '' WHERE id = ?1", {row.id}));
        if (!row.role.empty() && !is_plausible_role(row.role))
            VRK_TRY(conn->execute("UPDATE persons SET role = '' WHERE id = ?1", {row.id}));
    }
    return {};
}

// What the listing gathers before it takes the store lock for itself.
struct Inputs {
    // Empty when no own card could be established; the comparison with an entry's id is then false
    // throughout.
    std::optional<std::int64_t> owner;
    OrgIndex index;
    // Empty means no restriction to correspondents, which differs from a set holding no addresses.
    std::optional<AddressSet> correspondents;
    // Person id to the mailbox ids for which that person is in the dossier.
    std::unordered_map<std::int64_t, std::vector<std::string>> members;
    // Filled only for the "@book" category, the one place that looks at it.
    std::unordered_set<std::string> book;
};

// Either test is enough: the sender check on address, name and letters sent, or the kind the index
// gives the address.
bool is_service_address(const OrgIndex& index, std::string_view address, std::string_view name, std::int64_t sent) {
    return is_service_sender(address, name, sent) || classify_address_kind(index, address, false) == "service";
}

std::string local_part(std::string_view address) { return std::string(address.substr(0, address.find('@'))); }

json::Value phone_fields(const std::string& phone) {
    json::Value fields = json::Value::object();
    if (!phone.empty()) fields["телефон"] = phone;
    return fields;
}

bool any_in(const std::vector<std::string>& emails, const auto& set) {
    return std::ranges::any_of(emails, [&](const std::string& e) { return set.contains(e); });
}

// Exchange figures summed over the card's addresses. The addresses are bound,
// never spliced: an apostrophe in one stays part of it.
Status add_figures(store::Connection& conn, PersonListEntry& entry) {
    // A card without addresses has nothing to sum and keeps the figures it came with.
    if (entry.emails.empty()) return {};
    std::string sql =
        "SELECT COALESCE(SUM(received),0), COALESCE(SUM(sent),0), COALESCE(MAX(last_at),0) FROM contacts WHERE email IN (";
    std::vector<store::SqlParam> params;
    for (std::size_t i = 0; i < entry.emails.size(); ++i) {
        // One placeholder per address: three addresses give "IN (?,?,?)", with params in the same
        // order.
        sql += i ? ",?" : "?";
        params.emplace_back(entry.emails[i]);
    }
    sql += ')';
    // An aggregate without GROUP BY yields one row even when no contact matches, and COALESCE
    // makes its NULLs 0. Returning false ends the read after that row.
    return conn.read_until(sql, params, [&](const store::Row& r) {
        entry.received = r.integer(0);
        entry.sent = r.integer(1);
        entry.last_at = r.integer(2);
        return false;
    });
}

// Works on the connection the caller has locked. Cards are read in full before the queries per
// card begin, since each card needs its own addresses and figures before it can be judged.
Status list_stored_persons(store::Connection& conn, const Inputs& in, const std::vector<std::string>& accounts,
                           std::vector<PersonListEntry>& out) {
    std::vector<Person> cards;
    VRK_TRY(store::partial_scan(conn, "SELECT " + std::string(kPersonColumns) + " FROM persons ORDER BY updated_at DESC",
                                {}, [&](const store::Row& r) { cards.push_back(Person::from_row(r)); }));
    for (auto& card : cards) {
        const store::SqlParam id[] = {card.id};
        VRK_TRY(store::partial_scan(conn, "SELECT email FROM person_emails WHERE person_id = ?1 ORDER BY email",
                                    id, [&](const store::Row& r) { card.emails.push_back(r.text(0)); }));
        PersonListEntry entry = list_entry_of(std::move(card));
        VRK_TRY(add_figures(conn, entry));
        // A category already set is left alone, and one ordinary address is enough to keep a card
        // from counting as a service. The mark goes into the entry, not into the store. It has to
        // come before person_scope, which takes the category.
        if (entry.category.empty() && std::ranges::all_of(entry.emails, [&](const std::string& e) {
                return is_service_address(in.index, e, entry.name, entry.sent);
            }))
            entry.category = kService;
        entry.is_owner = in.owner == entry.id;
        entry.scope = person_scope(in.index, entry.emails, entry.name, entry.sent, entry.category);
        // The first address with a directory person decides; the addresses come sorted, so the
        // choice is the same on each listing.
        const DirectoryEntry* directory = nullptr;
        for (const auto& e : entry.emails)
            if ((directory = lookup_person_by_address(in.index, e))) break;
        // Built from the card's own role and organisation, before the directory fills their gaps
        // below.
        entry.line = position_line(directory, entry.role, entry.org);
        if (directory) {
            const std::string better(text::trim(directory->name));
            const auto mirrors = [](std::string_view name) {
                return [name](const std::string& e) { return name_mirrors_address(name, e); };
            };
            // The name gives way only if it mirrors each of the card's addresses while the
            // directory's name is not blank and mirrors none. A name that differs from even one
            // address, such as one typed by hand, is kept.
            if (std::ranges::all_of(entry.emails, mirrors(entry.name)) && !better.empty() &&
                std::ranges::none_of(entry.emails, mirrors(better))) {
                entry.name = better;
                // The next listing reads the better name; a failed write only
                // repeats this next time.
                (void)conn.execute("UPDATE persons SET name = ?2 WHERE id = ?1", {entry.id, entry.name});
            }
            // For a stored card the directory fills gaps only; for a mere contact, in
            // list_contacts, it replaces role and organisation.
            if (entry.role.empty()) entry.role = directory->title;
            if (entry.org.empty()) entry.org = directory->dept;
        }
        // The own card is in regardless. Others are in as members for one of the asked mailboxes,
        // or for any mailbox when none is asked. A member of mailbox B when only A is asked falls
        // through to the last test and is in only as a colleague.
        if (entry.is_owner) entry.in_dossier = true;
        else if (auto member = in.members.find(entry.id); member != in.members.end() &&
                 (accounts.empty() || std::ranges::any_of(member->second, [&](const std::string& a) {
                      return std::ranges::find(accounts, a) != accounts.end();
                  })))
            entry.in_dossier = true;
        else entry.in_dossier = any_in(entry.emails, in.index.colleagues);
        // The entry shows the answer just worked out, not the mark stored with the card.
        entry.curated = entry.in_dossier;
        out.push_back(std::move(entry));
    }
    return {};
}

Status list_contacts(store::Connection& conn, const Inputs& in, std::unordered_set<std::string>& seen,
                     std::vector<PersonListEntry>& out) {
    return store::partial_scan(conn, kContactsQuery, {}, [&](const store::Row& r) {
        PersonListEntry entry;
        std::string address = lookup_address_field(in.index, r.text(0));
        // The query leaves out addresses bound to a card, but the index may give a different
        // address for the row. This check catches one already listed, and of several rows leading
        // to one address keeps the first, which is the most recent.
        if (!seen.insert(address).second) return;
        const std::string name = r.text(1);
        entry.received = r.integer(2);
        entry.sent = r.integer(3);
        entry.last_at = r.integer(4);
        const std::string title = r.text(5), org = r.text(6);
        entry.fields = phone_fields(r.text(7));
        // The name the contact carries, or the part before "@" for a blank one, is what the
        // service and scope tests see; the directory's name comes in only after them.
        entry.name = text::trim(name).empty() ? local_part(address) : name;
        if (is_plausible_org(org)) entry.org = org;
        if (is_plausible_role(title)) entry.role = title;
        if (is_service_address(in.index, address, entry.name, entry.sent)) entry.category = kService;
        entry.emails = {address};
        entry.scope = person_scope(in.index, entry.emails, entry.name, entry.sent, entry.category);
        const DirectoryEntry* directory = lookup_person_by_address(in.index, address);
        entry.line = position_line(directory, entry.role, entry.org);
        // Title and department are taken over even when blank, the name only when there is one.
        if (directory) {
            if (!directory->name.empty()) entry.name = directory->name;
            entry.role = directory->title;
            entry.org = directory->dept;
        }
        entry.in_dossier = in.index.colleagues.contains(address);
        out.push_back(std::move(entry));
    });
}

// Directory people that are neither a person nor a contact yet, by address.
void list_colleagues(const Inputs& in, const std::unordered_set<std::string>& seen, std::vector<PersonListEntry>& out) {
    // Pointers into the index, which stays unchanged while they are used.
    std::vector<const DirectoryEntry*> found;
    // Requiring the address to be the entry's main one leaves aliases out, so a colleague with two
    // addresses is not listed twice.
    for (const auto& [address, entry] : in.index.directory)
        if (entry.kind == "person" && entry.email == entry.primary && !seen.contains(entry.email) &&
            in.index.colleagues.contains(entry.email))
            found.push_back(&entry);
    // These entries get no last contact time here, so the later stable sort keeps them in this
    // address order among equals.
    std::ranges::sort(found, {}, &DirectoryEntry::email);
    for (const DirectoryEntry* d : found) {
        PersonListEntry entry;
        entry.name = d->name.empty() ? local_part(d->email) : d->name;
        entry.org = d->dept;
        entry.role = d->title;
        entry.fields = phone_fields(d->phone);
        entry.emails = {d->email};
        entry.scope = "org";
        entry.in_dossier = true;
        entry.line = directory_subtitle(*d);
        out.push_back(std::move(entry));
    }
}

// The needle must come in lower-cased, as persons_list passes it, because only the joined text is
// lowered here. The match is on one unbroken piece: two words are found together only if they
// stand side by side in that text.
bool text_matches(std::string_view needle, const PersonListEntry& e) {
    if (needle.empty()) return true;
    std::string haystack = e.name + ' ';
    for (std::size_t i = 0; i < e.emails.size(); ++i) {
        if (i) haystack += ' ';
        haystack += e.emails[i];
    }
    haystack += ' ' + e.org + ' ' + e.role + ' ' + e.notes + ' ' + e.tags;
    return text::to_lower(haystack).find(needle) != std::string::npos;
}

bool filter_keeps(std::string_view needle, std::string_view category, const Inputs& in, const PersonListEntry& e) {
    // Keeps the own card in the plain list even if its category would count as a service.
    if (e.is_owner && needle.empty() && category.empty()) return true;
    if (category.empty()) {
        // Services stay out of the plain list but can be found by searching.
        if (e.category == kService && needle.empty()) return false;
    } else if (category == "@org") {
        if (e.scope != "org" || e.category == kService) return false;
    } else if (category == "@ext") {
        if (e.scope != "external" || e.category == kService) return false;
    } else if (category == "@dir") {
        if (!any_in(e.emails, in.index.colleagues) || e.is_owner) return false;
    } else if (category == "@book") {
        if (e.is_owner || any_in(e.emails, in.index.colleagues)) return false;
        // The same address must be in the book and missing from the directory; a book address the
        // directory knows does not count.
        if (!std::ranges::any_of(e.emails, [&](const std::string& a) {
                return in.book.contains(a) && !in.index.directory.contains(a);
            }))
            return false;
    } else if (e.category != category) {
        // Other values are compared with the entry's category as they stand, so asking for
        // "сервис" lets services through this filter.
        return false;
    }
    return text_matches(needle, e);
}

}  // namespace

Result<std::vector<PersonListEntry>> persons_list(store::Store& store, std::string_view query, std::string_view category,
                                                  std::size_t limit, const std::vector<std::string>& accounts,
                                                  std::int64_t now) {
    if (store.persons_cache().claim("positions cleaned")) VRK_TRY(clean_up_positions(store));

    Inputs in;
    // Runs before the cards are read, so cards merged into the own one are not listed apart. A
    // failure here or in the index is passed over, leaving no owner or an empty index; the reads
    // after them end the listing when they fail.
    if (auto owner = owner_person(store, now)) in.owner = *owner;
    if (auto index = org_domain_index(store, accounts)) in.index = std::move(*index);
    VRK_TRY_ASSIGN(in.correspondents, correspondents_all_accounts(store, accounts));
    VRK_TRY_ASSIGN(const auto members, dossier_members(store));
    for (const auto& m : members) in.members[m.person_id].push_back(m.account_id);
    if (category == "@book") {
        VRK_TRY_ASSIGN(in.book, book_email_set(store, accounts));
    }

    std::vector<PersonListEntry> entries;
    {
        // Held across the three sources, so they work on one state of the tables; nothing inside
        // may ask the store for its lock.
        auto conn = store.lock();
        VRK_TRY(list_stored_persons(*conn, in, accounts, entries));
        std::unordered_set<std::string> seen;
        // Has to stand between the two steps: the contacts are checked against the cards'
        // addresses and add their own for the colleagues.
        for (const auto& e : entries) seen.insert(e.emails.begin(), e.emails.end());
        VRK_TRY(list_contacts(*conn, in, seen, entries));
        list_colleagues(in, seen, entries);
    }

    const std::string needle = text::to_lower(text::trim(query));
    std::erase_if(entries, [&](const PersonListEntry& e) {
        if (!filter_keeps(needle, category, in, e)) return true;
        // Without a search the list is the dossier.
        if (needle.empty() && category != "@book" && !e.in_dossier) return true;
        // With a correspondents set, the owner and stored dossier cards stay regardless. An entry
        // without a card, such as a colleague known from the directory alone, stays only if one of
        // its addresses is in the set.
        if (in.correspondents)
            return !(e.is_owner || (e.in_dossier && e.id > 0) || any_in(e.emails, *in.correspondents));
        return false;
    });
    // Owner first, then the dossier, then the latest contact; ties keep the order in which the
    // sources added them.
    std::ranges::stable_sort(entries, [](const PersonListEntry& a, const PersonListEntry& b) {
        if (a.is_owner != b.is_owner) return a.is_owner;
        if (a.in_dossier != b.in_dossier) return a.in_dossier;
        return a.last_at > b.last_at;
    });
    // Cut only after sorting, so a limit of 50 drops the entries ranked 51st and later.
    if (entries.size() > limit) entries.resize(limit);
    return entries;
}

Result<std::int64_t> persons_count(store::Store& store, std::vector<std::string> accounts, std::int64_t now) {
    // Sorted so that the same mailboxes in any order share one key: {"b", "a"} and {"a", "b"} both
    // give "count:a,b".
    std::ranges::sort(accounts);
    std::string key = "count:";
    for (std::size_t i = 0; i < accounts.size(); ++i) key += (i ? "," : "") + accounts[i];
    using Counted = std::pair<std::int64_t, std::int64_t>;  // when, how many
    if (auto cached = store.persons_cache().get(key)) {
        // The cast needs exactly the type stored below; any other type under this key would throw.
        const auto [at, count] = std::any_cast<Counted>(*cached);
        // A count made at 1000 is answered again up to 1059 and made anew from 1060 on.
        if (now - at < kCountFreshSeconds) return count;
    }
    // The number cannot exceed kPersonsCountLimit. A failed listing returns here, so no count is
    // stored for it.
    VRK_TRY_ASSIGN(const auto entries, persons_list(store, "", "", kPersonsCountLimit, accounts, now));
    const auto count = static_cast<std::int64_t>(entries.size());
    store.persons_cache().put(key, Counted{now, count});
    return count;
}

}  // namespace vrk::persons
