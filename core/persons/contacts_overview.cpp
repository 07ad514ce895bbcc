/*
 * Builds a ranked list of people for a search text. Contact rows and directory addresses are
 * gathered into one candidate list, completed from the directory and the cards, matched and
 * scored, and sorted. Only then are the best ones looked up one by one in the persons tables,
 * which merges several addresses of a person into one entry. The order matters: matching sees the
 * completed names, and the cut to the limit comes after the domain preference. The helpers take
 * the open connection because contacts_overview already holds the lock.
 */
#include "core/persons/contacts_overview.hpp"

#include <algorithm>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "core/json/writer.hpp"
#include "core/mail/address_domains.hpp"
#include "core/persons/address_classes.hpp"
#include "core/persons/directory_rows.hpp"
#include "core/persons/service_sender.hpp"
#include "core/store/partial_scan.hpp"
#include "core/store/store.hpp"
#include "core/text/ascii_case.hpp"
#include "core/text/unicode.hpp"

namespace vrk::persons {
namespace {

// gather reads these columns by position, so a change of their order has to be made there too.
constexpr std::string_view kContactsQuery =
    "SELECT email, name, received, sent, copied, last_at, title, phone, org FROM contacts";
// Gives one row per address of a card, so a role can be found by whichever of its addresses a
// candidate has.
constexpr std::string_view kPersonRolesQuery =
    "SELECT pe.email, p.role, p.org FROM person_emails pe JOIN persons p ON p.id = pe.person_id";
constexpr std::string_view kPersonOfAddressQuery =
    "SELECT p.id, p.name, CASE WHEN p.primary_email != '' THEN p.primary_email ELSE (SELECT MIN(email) FROM "
    "person_emails WHERE person_id = p.id) END\n"
    "                     FROM person_emails pe JOIN persons p ON p.id = pe.person_id WHERE pe.email = ?1";
// The fixed order makes shown_address choose the same address each time when several are on the
// domains.
constexpr std::string_view kPersonAddressesQuery = "SELECT email FROM person_emails WHERE person_id = ?1 ORDER BY email";

// A name or address beginning with the text beats one that merely contains it.
constexpr std::int64_t kStartsTier = 2'000'000;
constexpr std::int64_t kContainsTier = 1'000'000;
// A sent letter says far more about a correspondent than a received one, a
// received one more than a copy.
constexpr std::int64_t kSentWeight = 1'000;
constexpr std::int64_t kReceivedWeight = 10;
// Recency adds one point per thirty days since 1970: it only breaks near-ties.
constexpr std::int64_t kRecencyStep = 2'592'000;
// Robots sink below every person; a colleague gets a small lead.
constexpr std::int64_t kServicePenalty = -500'000;
constexpr std::int64_t kColleagueBonus = 500;
// With domains, this many more candidates than asked are picked so that the
// colleagues among them can be moved ahead of busier outsiders.
constexpr std::size_t kDomainPickFactor = 3;
constexpr std::size_t kDomainPickExtra = 30;

// The few parts of a card that replace those of a candidate in the result.
struct Person {
    std::int64_t id = 0;
    std::string name;
    std::string address;  // the primary one, else the alphabetically first
};

struct RoleOrg {
    std::string role;
    std::string org;
};

std::int64_t match_tier(const ContactOverview& c, const std::string& query) {
    // A blank query puts everybody in the same tier, so only the activity, class and recency parts
    // of the score decide.
    if (query.empty()) return 0;
    const std::string name = text::to_lower(c.name);
    if (c.email.starts_with(query) || name.starts_with(query)) return kStartsTier;
    // Each word of the name counts as a beginning: "desk" finds "North Desk" in the higher tier. A
    // query with a space can match only at the start of the whole name or address, because a
    // single word holds none.
    for (std::string_view word : text::white_space_pieces(name))
        if (word.starts_with(query)) return kStartsTier;
    // Organisation and title reach only the lower tier, even when they begin with the query.
    if (c.email.find(query) != std::string::npos || name.find(query) != std::string::npos ||
        text::to_lower(c.org).find(query) != std::string::npos ||
        text::to_lower(c.title).find(query) != std::string::npos)
        return kContainsTier;
    // Below zero means no match and makes the caller drop the candidate; zero is taken by the
    // blank query.
    return -1;
}

// For example, a colleague in the containing tier with 20 received, 5 sent, 3 copied and a last
// letter at 1728000000 gets 1000000 + 200 + 5000 + 3 + 500 + 666 = 1006369. The division drops the
// remainder.
std::int64_t score(const ContactOverview& c, std::int64_t tier) {
    const std::int64_t bonus =
        c.address_class == "org" ? kColleagueBonus : c.address_class == "service" ? kServicePenalty : 0;
    return tier + kReceivedWeight * c.received + kSentWeight * c.sent + c.copied + bonus + c.last_at / kRecencyStep;
}

// The contact rows and the main directory addresses that are not among them,
// with canonical addresses.
Status gather(store::Connection& conn, const OrgIndex& index, std::vector<ContactOverview>& out) {
    VRK_TRY(store::partial_scan(conn, kContactsQuery, {}, [&](const store::Row& r) {
        out.push_back({.email = r.text(0), .name = r.text(1), .title = r.text(6), .phone = r.text(7),
                       .org = r.text(8), .received = r.integer(2), .sent = r.integer(3), .copied = r.integer(4),
                       .last_at = r.integer(5)});
    }));
    std::unordered_set<std::string> known;
    for (auto& c : out) {
        // Two contact rows that are aliases of one main address now carry the same address. Both
        // stay in the list with their own counts, and the picking loop later keeps the better one.
        c.email = lookup_address_field(index, c.email);
        known.insert(c.email);
    }
    // The index is a hash map: its main entries go in address order so that equal
    // scores come out the same on every call.
    std::vector<const DirectoryEntry*> mains;
    // Aliases are left out because their main entry stands for them, and addresses known from the
    // contacts because they are already candidates.
    for (const auto& [email, entry] : index.directory)
        if (entry.email == entry.primary && !known.contains(entry.email)) mains.push_back(&entry);
    std::ranges::sort(mains, {}, &DirectoryEntry::email);
    for (const DirectoryEntry* entry : mains)
        out.push_back({.email = entry->email, .name = entry->name, .phone = entry->phone});
    return {};
}

// Must run after gather, as the directory and the roles are looked up by the canonical address set
// there.
void complete(ContactOverview& c, const OrgIndex& index, const std::unordered_map<std::string, RoleOrg>& roles) {
    const auto found = index.directory.find(c.email);
    const DirectoryEntry* entry = found == index.directory.end() ? nullptr : &found->second;
    if (entry) {
        // The directory's name replaces the contact's, while its phone only fills an empty one.
        if (!entry->name.empty()) c.name = entry->name;
        if (c.phone.empty()) c.phone = entry->phone;
    }
    const auto role = roles.find(c.email);
    // When a card holds the address, its role and organisation are used in place of the contact's,
    // even if they are empty.
    c.title = role != roles.end() ? position_line(entry, role->second.role, role->second.org)
                                  : position_line(entry, c.title, c.org);
    // Comes after the name is settled, because the service guess takes the name into account.
    c.address_class = classify_address_kind(index, c.email, is_service_sender(c.email, c.name, c.sent));
}

Result<std::optional<Person>> person_of(store::Connection& conn, const std::string& email) {
    auto row = conn.query_row(kPersonOfAddressQuery, {email}, [](const store::Row& r) {
        return Person{r.integer(0), r.text(1), r.text(2)};
    });
    if (!row) {
        // An address that belongs to no card is an ordinary case and gives an empty optional;
        // other failures are passed on.
        if (store::is_no_row(row.error())) return std::optional<Person>();
        return std::move(row).error();
    }
    return std::optional<Person>(std::move(*row));
}

// The person's address to show: one on the domains when it has any.
Result<std::string> shown_address(store::Connection& conn, const Person& person,
                                  const std::vector<std::string>& domains) {
    if (domains.empty()) return person.address;
    // The usual address is kept if it already fits, which also saves the query for the others.
    if (mail::address_in_domains(person.address, domains)) return person.address;
    VRK_TRY_ASSIGN(const auto all, conn.query_rows(kPersonAddressesQuery, {person.id},
                                                   [](const store::Row& r) { return r.text(0); }));
    for (const auto& address : all)
        if (mail::address_in_domains(address, domains)) return address;
    return person.address;
}

}  // namespace

void write_json(json::Writer& w, const ContactOverview& c) {
    w.begin_object()
        .field("email", c.email)
        .field("name", c.name)
        .field("received", c.received)
        .field("sent", c.sent)
        .field("copied", c.copied)
        .field("lastAt", c.last_at)
        .field("title", c.title)
        .field("phone", c.phone)
        .field("org", c.org)
        .field("kind", c.address_class)
        .end_object();
}

Result<std::vector<ContactOverview>> contacts_overview(store::Store& store, std::string_view search,
                                                       std::size_t limit, const OrgIndex& index,
                                                       const std::vector<std::string>& domains) {
    const std::string query = text::to_lower(text::trim(search));
    auto conn = store.lock();

    std::vector<ContactOverview> candidates;
    VRK_TRY(gather(*conn, index, candidates));
    std::unordered_map<std::string, RoleOrg> roles;
    VRK_TRY(store::partial_scan(*conn, kPersonRolesQuery, {}, [&](const store::Row& r) {
        std::string email = r.text(0);
        // If several cards hold the same address, the row read last wins.
        roles.insert_or_assign(std::move(email), RoleOrg{r.text(1), r.text(2)});
    }));

    std::vector<std::pair<std::int64_t, ContactOverview>> ranked;
    for (auto& c : candidates) {
        // Completing comes before matching, so a search also finds names and titles that the
        // contact row itself lacks.
        complete(c, index, roles);
        const std::int64_t tier = match_tier(c, query);
        // The score is computed before the candidate is moved, as std::move only casts and the
        // move itself happens inside emplace_back.
        if (tier >= 0) ranked.emplace_back(score(c, tier), std::move(c));
    }
    // Only the points are compared. Equal scores keep the order of gather: contact rows first,
    // then directory entries by address.
    std::ranges::stable_sort(ranked, std::greater<>{}, &std::pair<std::int64_t, ContactOverview>::first);

    // With domains and a limit of 10, up to 3 * 10 + 30 = 60 entries are picked; without domains,
    // 10.
    const std::size_t picked = domains.empty() ? limit : kDomainPickFactor * limit + kDomainPickExtra;
    std::vector<ContactOverview> result;
    std::unordered_set<std::int64_t> persons;
    for (auto& [points, c] : ranked) {
        // Each further candidate costs at least one query, so the loop stops as soon as enough are
        // picked.
        if (result.size() >= picked) break;
        VRK_TRY_ASSIGN(const auto person, person_of(*conn, c.email));
        if (person) {
            // The best scored address of a person stands for him. Later ones are dropped and their
            // counts are not added to it.
            if (!persons.insert(person->id).second) continue;
            VRK_TRY_ASSIGN(std::string address, shown_address(*conn, *person, domains));
            if (!address.empty()) c.email = std::move(address);
            if (!text::trim(person->name).empty()) c.name = person->name;
        }
        // Checked after the address was replaced, since the new one may equal that of an entry
        // already picked.
        if (std::ranges::any_of(result, [&](const ContactOverview& r) { return r.email == c.email; })) continue;
        result.push_back(std::move(c));
    }
    // The partition is stable, so the order by score holds within both groups. Cutting before it
    // would lose colleagues ranked below the limit.
    if (!domains.empty())
        std::ranges::stable_partition(result, [&](const ContactOverview& c) { return mail::address_in_domains(c.email, domains); });
    if (result.size() > limit) result.resize(limit);
    return result;
}

}  // namespace vrk::persons
