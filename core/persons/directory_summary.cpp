/*
 * Turns directory entries into the colleague list and the counts per mail domain. The counting and
 * filtering work on entries already in memory, and the two functions that take a store only load
 * the data and hand it to them. Since a person's further addresses are rows with copies of the
 * same data, both results look at the person's main row alone. Without that, someone with three
 * addresses would be listed and counted three times.
 */
#include "core/persons/directory_summary.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "core/json/writer.hpp"
#include "core/mail/accounts/accounts_list.hpp"
#include "core/text/unicode.hpp"

namespace vrk::persons {
namespace {

// Relies on the main row having its own address as primary: a row "a.b@x" with primary "ab@x" is a
// further address and answers false.
bool is_own_row(const DirectoryEntry& entry) { return entry.kind == "person" && entry.email == entry.primary; }

// The text after the first "@" up to the next one; an address without "@"
// has the empty domain.
std::string domain_of(const std::string& email) {
    const auto at = email.find('@');
    if (at == std::string::npos) return {};
    const auto end = email.find('@', at + 1);
    return email.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

// Running counts of one domain. The names are held in sets so that a department or group shared by
// many people counts once.
struct DomainTally {
    std::int64_t people = 0;
    std::int64_t services = 0;
    std::set<std::string> depts;
    std::set<std::string> groups;
};

}  // namespace

void write_json(json::Writer& w, const DirectoryColleague& c) {
    w.begin_object().field("email", c.email).field("name", c.name).field("title", c.title).field("dept", c.dept).end_object();
}

void write_json(json::Writer& w, const DirectoryDomain& d) {
    w.begin_object()
        .field("domain", d.domain)
        .field("people", d.people)
        .field("services", d.services)
        .field("depts", d.depts)
        .field("groups", d.groups)
        .end_object();
}

void write_json(json::Writer& w, const DirectorySummary& s) {
    w.begin_object()
        .field("people", s.people)
        .field("services", s.services)
        .field("domains", s.domains)
        .field("updated", s.updated)
        .end_object();
}

std::vector<DirectoryColleague> directory_colleagues(const std::vector<DirectoryEntry>& entries,
                                                     const std::vector<std::string>& own_addresses) {
    // Both sides are lower-cased before comparing, so an account address typed with capitals still
    // matches its row.
    std::set<std::string> own;
    for (const auto& address : own_addresses) own.insert(text::to_lower(address));
    std::vector<DirectoryColleague> colleagues;
    for (const auto& entry : entries)
        if (is_own_row(entry) && !own.contains(text::to_lower(entry.email)))
            colleagues.push_back({entry.email, entry.name, entry.title, entry.dept});
    return colleagues;
}

DirectorySummary summarise_directory(const std::vector<DirectoryEntry>& entries, std::int64_t updated) {
    DirectorySummary summary;
    summary.updated = updated;
    std::map<std::string, DomainTally> tallies;  // ordered by bytes
    for (const auto& entry : entries) {
        // This creates a tally even for a further address that is then not counted, which is why
        // empty tallies are filtered out at the end.
        DomainTally& tally = tallies[domain_of(entry.email)];
        if (entry.kind == "service") {
            ++tally.services;
            ++summary.services;
        } else if (is_own_row(entry)) {
            ++tally.people;
            ++summary.people;
            // Departments and groups come from people's main rows only. A department present in
            // two domains counts once in each.
            if (!entry.dept.empty()) tally.depts.insert(entry.dept);
            tally.groups.insert(entry.groups.begin(), entry.groups.end());
        }
    }
    // A domain that holds nothing but further addresses has 0 people and 0 services and is left
    // out. The map's order gives the domains ascending.
    for (const auto& [domain, tally] : tallies)
        if (tally.people > 0 || tally.services > 0)
            summary.domains.push_back({domain, tally.people, tally.services,
                                       static_cast<std::int64_t>(tally.depts.size()),
                                       static_cast<std::int64_t>(tally.groups.size())});
    return summary;
}

Result<std::vector<DirectoryColleague>> directory_colleagues(store::Store& store) {
    VRK_TRY_ASSIGN(auto accounts, mail::list_accounts(store));
    VRK_TRY_ASSIGN(auto entries, list_directory(store));
    std::vector<std::string> own;
    // Every account of the user is left out, not just the one whose organisation supplied the
    // directory.
    for (const auto& account : accounts) own.push_back(account.email);
    return directory_colleagues(entries, own);
}

Result<DirectorySummary> directory_summary(store::Store& store) {
    VRK_TRY_ASSIGN(auto entries, list_directory(store));
    auto updated = directory_updated_at(store);
    return summarise_directory(entries, updated ? *updated : 0);
}

}  // namespace vrk::persons
