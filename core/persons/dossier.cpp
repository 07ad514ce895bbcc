/*
 * Keeps which persons belong to the dossier of which mailboxes, and counts how many the directory
 * and the address book have to offer. Adding finds or creates the person, narrows the mailboxes to
 * those that correspond with it and writes one membership row for each; removing files the rows in
 * the trash and deletes them in the same transaction. Hiding an address is a separate mark, which
 * adding the same address clears. Throughout, an empty list of accounts stands for every mailbox.
 */
#include "core/persons/dossier.hpp"

#include <algorithm>
#include <unordered_map>

#include "core/book/book_entries.hpp"
#include "core/json/writer.hpp"
#include "core/mail/accounts/accounts_list.hpp"
#include "core/persons/correspondents.hpp"
#include "core/persons/dossier_members.hpp"
#include "core/persons/org_index.hpp"
#include "core/persons/service_sender.hpp"
#include "core/store/store.hpp"
#include "core/store/value_lists.hpp"
#include "core/text/unicode.hpp"
#include "core/trash/trash_put.hpp"

namespace vrk::persons {

namespace {

Result<std::vector<std::string>> account_ids(store::Store& store) {
    VRK_TRY_ASSIGN(auto accounts, mail::list_accounts(store));
    std::vector<std::string> ids;
    for (auto& account : accounts) ids.push_back(std::move(account.id));
    return ids;
}

// The given mailboxes, or every one when none is given.
Result<std::vector<std::string>> chosen_or_all(store::Store& store, const std::vector<std::string>& accounts) {
    if (!accounts.empty()) return accounts;
    return account_ids(store);
}

// Of several mailboxes, those whose correspondents include one of the card's
// addresses; all of them when none does.
Result<std::vector<std::string>> corresponding_accounts(store::Store& store, std::vector<std::string> candidates,
                                                        const Person& card) {
    // With one mailbox or none there is nothing to choose between, so the scan of its letters is
    // spared. A single mailbox is thus kept even if it never wrote to the person.
    if (candidates.size() < 2) return candidates;
    std::vector<std::string> kept;
    for (const auto& account : candidates) {
        VRK_TRY_ASSIGN(auto known, correspondents_of_account(store, account));
        // The set holds lower-case addresses and the match is exact. The card belongs to a mailbox
        // as soon as one of its addresses is found there.
        if (std::ranges::any_of(card.emails, [&](const std::string& e) { return known->contains(e); }))
            kept.push_back(account);
    }
    // Of A, B and C, if only B knows the card the answer is B; if none does, all three are
    // returned, so a new person still gets a membership.
    return kept.empty() ? candidates : kept;
}

}  // namespace

Result<Person> add_to_dossier(store::Store& store, std::string_view email, const std::vector<std::string>& accounts,
                              std::int64_t now) {
    // hide_email brings addresses into the same form, which lets the deletion from person_hidden
    // below find its row.
    const std::string address = text::to_lower(text::trim(email));
    VRK_TRY_ASSIGN(Person card, ensure_person(store, address, now));
    VRK_TRY_ASSIGN(auto candidates, chosen_or_all(store, accounts));
    VRK_TRY_ASSIGN(auto members, corresponding_accounts(store, std::move(candidates), card));
    // Reached with an empty list only when the store has no mailbox. One membership with an empty
    // account id is then written, so the person is still in the dossier.
    if (members.empty()) members.emplace_back();
    {
        auto conn = store.lock();
        for (const auto& account : members)
            VRK_TRY(conn->execute("INSERT OR IGNORE INTO dossier_members (person_id, account_id, at) VALUES (?1, ?2, ?3)",
                                  {card.id, account, now}));
        // Adding an address by hand overrides an earlier wish to hide it. Only this address is
        // unhidden, not the person's others.
        VRK_TRY(conn->execute("DELETE FROM person_hidden WHERE email = ?1", {address}));
    }
    // Read again once the block above has released the lock; the card from before serves if the
    // person is no longer found.
    VRK_TRY_ASSIGN(auto reread, person(store, card.id));
    Person added = reread ? std::move(*reread) : std::move(card);
    // A dossier member is shown as kept by hand; the stored mark stays the user's.
    added.curated = true;
    return added;
}

Status remove_from_dossier(store::Store& store, std::int64_t person_id, const std::vector<std::string>& accounts,
                           std::int64_t now) {
    auto conn = store.lock();
    VRK_TRY_ASSIGN(auto names, conn->query_rows("SELECT name FROM persons WHERE id = ?1", {person_id},
                                                [](const store::Row& r) { return r.text(0); }));
    // An unknown person gives an empty name, and the trash item then gets the general title below.
    const std::string name = names.empty() ? std::string() : std::move(names.front());
    // Filing and deleting stand or fall together: a trash item beside
    // memberships that were never deleted would put them in twice on restore.
    VRK_TRY_ASSIGN(auto transaction, store::Transaction::begin(*conn, store::Transaction::Kind::Immediate));
    // This filter must pick exactly the rows deleted below; a row deleted but not filed could not
    // be restored.
    trash::TrashSource rows{"dossier_members", "person_id = ?1", {person_id}};
    if (!accounts.empty()) {
        // ?1 is the person, so the accounts are numbered from 2: two accounts take ?2 and ?3, in
        // the order in which they are appended to the parameters.
        rows.filter += " AND account_id IN (" + store::numbered_placeholders(2, accounts.size()) + ")";
        rows.params.insert(rows.params.end(), accounts.begin(), accounts.end());
    }
    // Filing goes before deleting, since afterwards the filter would match nothing.
    VRK_TRY(trash::trash_put(*conn, "dossier", text::trim(name).empty() ? "Карточка досье" : name, "убрана из досье",
                             "", {rows}, now));
    // Exactly one of the two ways runs: without accounts all memberships go at once and the loop
    // has no turns, otherwise each named account is deleted singly.
    if (accounts.empty()) VRK_TRY(conn->execute("DELETE FROM dossier_members WHERE person_id = ?1", {person_id}));
    for (const auto& account : accounts)
        VRK_TRY(conn->execute("DELETE FROM dossier_members WHERE person_id = ?1 AND account_id = ?2",
                              {person_id, account}));
    return transaction.commit();
}

Status hide_email(store::Store& store, std::string_view email, std::int64_t now) {
    const std::string address = text::to_lower(text::trim(email));
    auto conn = store.lock();
    // Hiding an address again replaces its row and so renews the time. Memberships are not
    // touched.
    VRK_TRY(conn->execute("INSERT OR REPLACE INTO person_hidden (email, at) VALUES (?1, ?2)", {address, now}));
    return {};
}

// Joins the address books of the chosen mailboxes, lower-cased, so an address found in two books
// appears once. Unlike in correspondents_of_account, an unreadable book fails the whole call.
Result<std::unordered_set<std::string>> book_email_set(store::Store& store, const std::vector<std::string>& accounts) {
    VRK_TRY_ASSIGN(auto chosen, chosen_or_all(store, accounts));
    std::unordered_set<std::string> set;
    for (const auto& account : chosen) {
        VRK_TRY_ASSIGN(auto emails, book::book_emails(store, account));
        for (const auto& e : emails) set.insert(text::to_lower(e));
    }
    return set;
}

void write_json(json::Writer& w, const DossierCounts& c) {
    w.begin_object().field("dir", c.dir).field("book", c.book).field("bookIn", c.book_in).end_object();
}

// Works out three numbers: the colleagues the directory knows, the further people in the address
// books, and how many of the latter are already dossier members of a mailbox in scope.
Result<DossierCounts> dossier_overview(store::Store& store, const std::vector<std::string>& accounts) {
    VRK_TRY_ASSIGN(OrgIndex index, org_domain_index(store, accounts));
    DossierCounts counts;
    // Only main rows count, so a person's further addresses do not raise the number.
    for (const auto& [address, entry] : index.directory)
        if (entry.kind == "person" && entry.email == entry.primary && index.colleagues.contains(entry.email))
            ++counts.dir;

    std::unordered_set<std::string> own;
    // Taken from all mailboxes even when `accounts` names a few, so the user's other addresses do
    // not show up as people from the book.
    VRK_TRY_ASSIGN(auto all_accounts, mail::list_accounts(store));
    for (const auto& account : all_accounts) own.insert(text::to_lower(account.email));
    VRK_TRY_ASSIGN(auto scope, chosen_or_all(store, accounts));
    VRK_TRY_ASSIGN(auto memberships, dossier_members(store));
    std::unordered_map<std::int64_t, std::vector<std::string>> members;
    // One person may be a member through several mailboxes, so the account ids are collected per
    // person.
    for (auto& m : memberships) members[m.person_id].push_back(std::move(m.account_id));
    VRK_TRY_ASSIGN(auto book_addresses, book_email_set(store, accounts));

    std::unordered_set<std::string> book;
    std::unordered_set<std::int64_t> book_in;
    for (const auto& address : book_addresses) {
        // Addresses the directory or the colleagues hold are left out here, so that the same
        // address is not counted under both `dir` and `book`.
        if (own.contains(address) || index.directory.contains(address) || index.colleagues.contains(address) ||
            is_service_sender(address, "", 0))
            continue;
        VRK_TRY_ASSIGN(auto owner, person_by_email(store, address));
        if (!owner) {
            // An address that belongs to no known person counts for itself.
            book.insert(address);
            continue;
        }
        // One membership in a mailbox in scope is enough; membership only in other mailboxes does
        // not count.
        if (auto found = members.find(owner->id); found != members.end())
            if (std::ranges::any_of(found->second, [&](const std::string& a) { return std::ranges::count(scope, a) > 0; }))
                book_in.insert(owner->id);
        // The person's id goes in instead of the address, so several addresses of one person count
        // once. If a@x and b@x belong to person 7 and c@x to nobody, the set is "7" and "c@x" and
        // `book` is 2; `book_in` is 1 if person 7 is a member.
        book.insert(std::to_string(owner->id));
    }
    counts.book = static_cast<std::int64_t>(book.size());
    counts.book_in = static_cast<std::int64_t>(book_in.size());
    return counts;
}

}  // namespace vrk::persons
