/*
 * Moves people from an account's address book into its dossier and back out, and counts how far
 * that has gone. The table book_dossier is the memory between calls: a row means the address was
 * handled, and added = 1 means the book itself created the membership. Adding skips marked
 * addresses, and switching off removes only memberships marked as added. The functions take the
 * store lock for short stretches and release it before calling helpers that work on the store, so
 * a run is not one atomic step.
 */
#include "core/book/book_dossier.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <unordered_set>

#include "core/mail/accounts/accounts_list.hpp"
#include "core/persons/dossier_circle.hpp"
#include "core/persons/org_index.hpp"
#include "core/persons/person_cards.hpp"
#include "core/persons/service_sender.hpp"
#include "core/store/store.hpp"
#include "core/text/unicode.hpp"

namespace vrk::book {
namespace {

// Lower-cased, because the callers look up lower-cased book addresses in this set.
Result<std::unordered_set<std::string>> account_addresses(store::Store& store) {
    VRK_TRY_ASSIGN(auto accounts, mail::list_accounts(store));
    std::unordered_set<std::string> own;
    for (const auto& account : accounts) own.insert(text::to_lower(account.email));
    return own;
}

struct Candidate {
    std::string email;
    std::string name;
};

}  // namespace

Result<std::uint64_t> set_book_to_dossier(store::Store& store, std::string_view account_id, bool on,
                                          std::int64_t now) {
    {
        // The inner scope ends the lock before book_add_to_dossier, which takes it itself. The
        // choice is written first because that function reads the switch back through
        // list_book_links and adds nothing while it is off.
        auto conn = store.lock();
        VRK_TRY(conn->execute("UPDATE book_links SET to_dossier = ?2 WHERE account_id = ?1",
                              {account_id, on ? 1 : 0}));
    }
    if (on) return book_add_to_dossier(store, account_id, now);
    auto conn = store.lock();
    // Must run before the marks are deleted, since the subquery finds the persons through them.
    // Someone who was already a member when the book was handled has added = 0 and stays.
    VRK_TRY(conn->execute(
        "DELETE FROM dossier_members WHERE account_id = ?1 AND person_id IN "
        "(SELECT pe.person_id FROM person_emails pe JOIN book_dossier bd ON bd.email = pe.email "
        "WHERE bd.account_id = ?1 AND bd.added = 1)",
        {account_id}));
    // With the marks gone, switching on again treats every address in the book as new.
    VRK_TRY(conn->execute("DELETE FROM book_dossier WHERE account_id = ?1", {account_id}));
    return std::uint64_t{0};
}

Result<std::uint64_t> book_add_to_dossier(store::Store& store, std::string_view account_id, std::int64_t now) {
    VRK_TRY_ASSIGN(const auto links, list_book_links(store));
    const auto link = std::find_if(links.begin(), links.end(),
                                   [&](const BookLinkStatus& l) { return l.account_id == account_id; });
    // `to_dossier` is the effective switch, so an account whose user never chose can pass here
    // too. An unknown account answers 0, not an error.
    if (link == links.end() || !link->to_dossier) return std::uint64_t{0};
    VRK_TRY_ASSIGN(const auto own, account_addresses(store));
    // The lambda holds the lock only for the query; the index and the persons are looked up after
    // it is released.
    VRK_TRY_ASSIGN(const auto candidates, [&] {
        auto conn = store.lock();
        return conn->query_rows(
            "SELECT email, name FROM book WHERE account_id = ?1 "
            "AND email NOT IN (SELECT email FROM book_dossier WHERE account_id = ?1) "
            "AND email NOT IN (SELECT email FROM person_hidden)",
            {account_id}, [](const store::Row& r) { return Candidate{r.text(0), r.text(1)}; });
    }());
    VRK_TRY_ASSIGN(const auto index, persons::org_domain_index(store, {std::string(account_id)}));
    std::uint64_t added = 0;
    for (const auto& candidate : candidates) {
        const std::string address = text::to_lower(candidate.email);
        // Tested before ensure_person, so that a skipped address does not get a person made for
        // it.
        if (own.contains(address) || index.directory.contains(address) ||
            persons::is_service_sender(address, candidate.name, 0))
            continue;
        VRK_TRY_ASSIGN(const auto person, persons::ensure_person(store, address, now));
        auto conn = store.lock();
        // Counts 1 for a new row and 0 when the person was already a member, for example through a
        // second address. That number becomes both the `added` mark and the share in the total.
        VRK_TRY_ASSIGN(const auto inserted,
                       conn->execute("INSERT OR IGNORE INTO dossier_members (person_id, account_id, at) "
                                     "VALUES (?1, ?2, ?3)",
                                     {person.id, account_id, now}));
        // Two runs may handle one address at once: the one that found the
        // membership already made must not erase the other's mark, or switching
        // the book off would leave that person behind.
        VRK_TRY(conn->execute("INSERT INTO book_dossier (account_id, email, added) VALUES (?1, ?2, ?3) "
                              "ON CONFLICT (account_id, email) DO UPDATE SET added = max(added, excluded.added)",
                              {account_id, address, static_cast<std::int64_t>(inserted)}));
        added += inserted;
    }
    return added;
}

Result<std::uint64_t> add_books_to_dossiers(store::Store& store, std::int64_t now) {
    VRK_TRY_ASSIGN(const auto links, list_book_links(store));
    std::uint64_t sum = 0;
    // An error leaves the sum as it was and the loop goes on: with results 3, failure and 2 the
    // answer is 5.
    for (const auto& link : links)
        if (auto added = book_add_to_dossier(store, link.account_id, now); added.ok()) sum += *added;
    return sum;
}

Result<std::vector<BookLinkStatus>> book_links_persons(store::Store& store, std::int64_t now) {
    VRK_TRY_ASSIGN(auto links, list_book_links(store));
    VRK_TRY_ASSIGN(const auto own, account_addresses(store));
    for (auto& link : links) {
        const std::vector<std::string> scope{link.account_id};
        // Unlike in list_book_links, an index that cannot be built fails the whole call here,
        // because the counters would be wrong without it.
        VRK_TRY_ASSIGN(const auto index, persons::org_domain_index(store, scope));
        VRK_TRY_ASSIGN(const auto addresses, book_emails(store, link.account_id));
        // Holds person ids, not addresses: two book addresses of one person raise `own` by 2 but
        // `own_in_dossier` by 1.
        std::set<std::int64_t> in_dossier;
        for (const auto& stored : addresses) {
            const std::string address = text::to_lower(stored);
            if (own.contains(address)) continue;
            if (index.directory.contains(address)) {
                ++link.in_directory;
                continue;
            }
            ++link.own;
            VRK_TRY_ASSIGN(const auto person, persons::person_by_email(store, address));
            // An address without a person still counts in `own`; this function only reads and
            // makes no person for it.
            if (!person) continue;
            VRK_TRY_ASSIGN(const bool member, persons::in_dossier_scope(store, *person, scope, now));
            if (member) in_dossier.insert(person->id);
        }
        link.own_in_dossier = static_cast<std::int64_t>(in_dossier.size());
    }
    return links;
}

}  // namespace vrk::book
