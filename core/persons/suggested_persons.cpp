/*
 * Builds the list of suggestions from the contacts table, busiest contacts first. It first gathers
 * what rules an address out: the user's own accounts, the dossier, the organisation index and the
 * correspondents of the chosen mailboxes. Then one pass over the contact rows drops the excluded
 * ones, folds further addresses of a known full name into the entry already made, and turns the
 * rest into new entries. The pass keeps the order of the query, so a limit cuts off the contacts
 * with the least exchange.
 */
#include "core/persons/suggested_persons.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "core/mail/accounts/accounts_list.hpp"
#include "core/persons/address_classes.hpp"
#include "core/persons/correspondents.hpp"
#include "core/persons/directory_rows.hpp"
#include "core/persons/dossier_members.hpp"
#include "core/persons/person_name_scan.hpp"
#include "core/persons/position_plausibility.hpp"
#include "core/persons/service_sender.hpp"
#include "core/store/partial_scan.hpp"
#include "core/store/store.hpp"
#include "core/text/unicode.hpp"

namespace vrk::persons {
namespace {

// A contact the user has not written to for a year is no longer suggested
// unless an address book keeps it.
constexpr std::int64_t kRecentExchange = 31'536'000;

// The most contact rows read: far more than the people page shows.
constexpr std::string_view kContactsQuery =
    "SELECT c.email, c.name, c.received, c.sent, c.last_at, c.title, c.org FROM contacts c\n"
    "WHERE ((c.sent > 0 AND c.last_at > ?1) OR c.email IN (SELECT email FROM book))\n"
    "AND c.email NOT IN (SELECT email FROM person_hidden)\n"
    "ORDER BY (c.sent * 2 + c.received) DESC, c.name LIMIT 2000";

struct ContactRow {
    std::string email;
    std::string name;
    std::int64_t received = 0;
    std::int64_t sent = 0;
    std::int64_t last_at = 0;
    std::string title;
    std::string org;
};

// The addresses of the persons in the dossier of one of `accounts` (of any
// mailbox when none is named).
Result<std::unordered_set<std::string>> dossier_addresses(store::Store& store,
                                                          const std::vector<std::string>& accounts) {
    // The members are read before the lock is taken below, because each store read locks for
    // itself.
    VRK_TRY_ASSIGN(const auto members, dossier_members(store));
    std::unordered_set<std::int64_t> persons;
    for (const auto& member : members) {
        if (accounts.empty() || std::ranges::find(accounts, member.account_id) != accounts.end())
            persons.insert(member.person_id);
    }
    std::unordered_set<std::string> addresses;
    auto conn = store.lock();
    VRK_TRY(store::partial_scan(*conn, "SELECT email, person_id FROM person_emails", {}, [&](const store::Row& r) {
        std::string email = r.text(0);
        if (persons.contains(r.integer(1))) addresses.insert(std::move(email));
    }));
    return addresses;
}

bool has_visible_char(std::string_view text) { return !text::trim(text).empty(); }

PersonListEntry new_entry(const ContactRow& row, const std::string& address, const OrgIndex& index) {
    PersonListEntry entry;
    // A contact without a visible name is shown by the part of its address before the "@", so
    // "anna" stands for anna at any domain.
    entry.name = has_visible_char(row.name) ? row.name : address.substr(0, address.find('@'));
    // Organisation and role are filled only when the text passes the plausibility check; otherwise
    // the fields stay at their defaults.
    if (is_plausible_org(row.org)) entry.org = row.org;
    if (is_plausible_role(row.title)) entry.role = row.title;
    entry.emails = {address};
    entry.received = row.received;
    entry.sent = row.sent;
    entry.last_at = row.last_at;
    entry.scope = person_scope(index, entry.emails, row.name, row.sent, "");
    entry.line = position_line(nullptr, row.title, row.org);
    return entry;
}

}  // namespace

Result<std::vector<PersonListEntry>> suggested_persons(store::Store& store, const std::vector<std::string>& accounts,
                                                       std::size_t limit, std::int64_t now) {
    VRK_TRY_ASSIGN(const auto correspondents, correspondents_all_accounts(store, accounts));
    auto built = org_domain_index(store, accounts);
    // With an empty index the directory and colleague checks below exclude nobody, so the
    // suggestions may be wider but are still produced.
    const OrgIndex index = built ? std::move(*built) : OrgIndex{};
    VRK_TRY_ASSIGN(const auto own_accounts, mail::list_accounts(store));
    std::unordered_set<std::string> own;
    // Lower-cased for comparison with the contact addresses. All accounts count as the user's own,
    // even when only some mailboxes were asked for.
    for (const auto& account : own_accounts) own.insert(text::to_lower(account.email));

    std::vector<ContactRow> rows;
    {
        const store::SqlParam params[] = {now - kRecentExchange};
        auto conn = store.lock();
        // Sent letters weigh double in the order: 10 sent and 5 received make 25 and come before 3
        // sent and 18 received, which make 24. The columns are read by position, so the query,
        // these indexes and the fields of ContactRow must change together.
        VRK_TRY(store::partial_scan(*conn, kContactsQuery, store::Params(params), [&](const store::Row& r) {
            rows.push_back({r.text(0), r.text(1), r.integer(2), r.integer(3), r.integer(4), r.text(5), r.text(6)});
        }));
    }
    VRK_TRY_ASSIGN(const auto in_dossier, dossier_addresses(store, accounts));
    std::unordered_set<std::string> directory_names;
    for (const auto& [email, entry] : index.directory)
        if (entry.kind == "person") directory_names.insert(collapsed_name(entry.name));

    std::vector<PersonListEntry> entries;
    // This must come before the loop: there the size is compared with the limit only after an
    // entry is added, so a limit of 0 would never be met.
    if (limit == 0) return entries;
    // Searches all addresses of each entry, including those merged in later, since two contact
    // rows can lead to the same address after the lookup.
    auto listed = [&](const std::string& address) {
        return std::ranges::any_of(entries, [&](const PersonListEntry& e) {
            return std::ranges::find(e.emails, address) != e.emails.end();
        });
    };
    for (const ContactRow& row : rows) {
        const std::string address = lookup_address_field(index, row.email);
        const auto directory_entry = index.directory.find(address);
        // The address is excluded when any one of these holds. The correspondents restrict the
        // result only when a set was returned; without one this last test lets every address
        // through.
        if (own.contains(address) || in_dossier.contains(address) || index.colleagues.contains(address) ||
            (directory_entry != index.directory.end() && directory_entry->second.kind == "service") ||
            is_service_sender(address, row.name, row.sent) || listed(address) ||
            (correspondents && !correspondents->contains(address)))
            continue;

        // A name of two words or more is taken for one person: a directory
        // colleague's name keeps it out, and its other addresses join its entry.
        const std::string collapsed = collapsed_name(row.name);
        // One-word names are never merged, since two contacts called "Анна" may well be different
        // people.
        if (collapsed.find(' ') != std::string::npos) {
            if (directory_names.contains(collapsed)) continue;
            auto same = std::ranges::find_if(
                entries, [&](const PersonListEntry& e) { return collapsed_name(e.name) == collapsed; });
            // The entry keeps the name, organisation, role and place in the list of its first,
            // busier row. Only the address, the counts and the latest date are joined: 10 and 3
            // sent letters become 13.
            if (same != entries.end()) {
                same->emails.push_back(address);
                same->received += row.received;
                same->sent += row.sent;
                same->last_at = std::max(same->last_at, row.last_at);
                continue;
            }
        }
        entries.push_back(new_entry(row, address, index));
        // Merged rows do not count towards the limit, because they add no entry.
        if (entries.size() == limit) break;
    }
    return entries;
}

}  // namespace vrk::persons
