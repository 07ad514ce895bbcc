/*
 * Builds the set of addresses a mailbox deals with and keeps it in the store's cache under the
 * account id. A call first tries the cached entry; on a miss it collects the user's own addresses,
 * scans the account's letters, adds the address book and last widens the set through the
 * organisation index. The own addresses have to be known first, since the letters, the book and
 * the colleagues are all filtered against them. The union over several mailboxes goes through the
 * single-mailbox path for each id, so it fills and uses the same cache.
 */
#include "core/persons/correspondents.hpp"

#include <any>

#include "core/book/book_entries.hpp"
#include "core/mail/accounts/accounts_list.hpp"
#include "core/persons/address_classes.hpp"
#include "core/store/partial_scan.hpp"
#include "core/store/store.hpp"
#include "core/text/unicode.hpp"

namespace vrk::persons {
namespace {

struct CachedSet {
    // The `now` handed to the computing call, not the moment the scan ended, so the age is counted
    // on the caller's clock.
    std::chrono::steady_clock::time_point finished;
    // Const and shared: the cache and its callers hold the same object, so a caller that wants to
    // change the set copies it first.
    std::shared_ptr<const AddressSet> addresses;
};

// One piece of an address column: trimmed, stripped of the angle brackets at
// its two ends, and kept when it holds "@" and is not the user's own. A display
// name in front of a bracketed address is not parsed away.
void add_piece(AddressSet& set, std::string_view piece, const AddressSet& own) {
    piece = text::trim(piece);
    while (!piece.empty() && (piece.front() == '<' || piece.front() == '>')) piece.remove_prefix(1);
    while (!piece.empty() && (piece.back() == '<' || piece.back() == '>')) piece.remove_suffix(1);
    if (piece.find('@') == std::string_view::npos) return;
    std::string address(piece);
    if (!own.contains(address)) set.insert(std::move(address));
}

void add_list(AddressSet& set, std::string_view list, const AddressSet& own) {
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = list.find(',', from);
        // On the last piece `comma` is npos and the length runs past the end, which substr cuts to
        // the rest: "a@x,b@y" gives (0, 3) and then everything from 4. After a trailing comma
        // `from` equals the size, which substr still allows; the empty piece then falls out for
        // want of "@".
        add_piece(set, list.substr(from, comma - from), own);
        if (comma == std::string_view::npos) return;
        from = comma + 1;
    }
}

}  // namespace

Result<std::shared_ptr<const AddressSet>> correspondents_of_account(store::Store& store, std::string_view account_id,
                                                                    std::chrono::steady_clock::time_point now) {
    const std::string key(account_id);
    if (auto cached = store.correspondents_cache().get(key)) {
        // The pointer form of any_cast gives null for a value of another type, so such an entry
        // counts as a miss.
        if (const auto* entry = std::any_cast<CachedSet>(&*cached)) {
            // A clock that reads earlier than the entry cannot age it.
            if (now < entry->finished || now - entry->finished < kCorrespondentsFresh) return entry->addresses;
        }
    }

    VRK_TRY_ASSIGN(const auto accounts, mail::list_accounts(store));
    AddressSet own;
    for (const auto& account : accounts) own.insert(text::to_lower(account.email));

    auto set = std::make_shared<AddressSet>();
    {
        const store::SqlParam params[] = {account_id};
        // The lock lives only to the end of this block; the steps after it are handed the store
        // itself, not this connection.
        auto conn = store.lock();
        VRK_TRY(store::partial_scan(*conn,
                                    "SELECT lower(from_addr), lower(to_addrs), lower(cc_addrs) FROM messages WHERE "
                                    "account_id = ?1",
                                    store::Params(params), [&](const store::Row& r) {
                                        std::string from = r.text(0), to = r.text(1), cc = r.text(2);
                                        add_piece(*set, from, own);  // several senders stay one piece
                                        add_list(*set, to, own);
                                        add_list(*set, cc, own);
                                    }));
    }
    if (auto book = book::book_emails(store, account_id)) {
        for (const auto& email : *book) {
            std::string address = text::to_lower(email);
            if (!own.contains(address)) set->insert(std::move(address));
        }
    }

    VRK_TRY_ASSIGN(const OrgIndex index, org_domain_index(store, {key}));
    // An alias brings its person's main address; a main address brings no alias.
    std::vector<std::string> main_addresses;
    // Gathered in a list of their own, because inserting into the set while walking it could
    // rehash it and invalidate the iterator.
    for (const auto& address : *set) main_addresses.push_back(lookup_address_field(index, address));
    for (auto& address : main_addresses) set->insert(std::move(address));
    for (const auto& colleague : index.colleagues)
        if (!own.contains(colleague)) set->insert(colleague);

    std::shared_ptr<const AddressSet> shared = std::move(set);
    store.correspondents_cache().put(key, CachedSet{now, shared});
    return shared;
}

Result<std::optional<AddressSet>> correspondents_all_accounts(store::Store& store,
                                                              const std::vector<std::string>& account_ids,
                                                              std::chrono::steady_clock::time_point now) {
    if (account_ids.empty()) return std::optional<AddressSet>();
    AddressSet all;
    for (const auto& id : account_ids) {
        // One `now` serves all mailboxes, so their cached sets are aged against the same moment.
        VRK_TRY_ASSIGN(auto set, correspondents_of_account(store, id, now));
        all.insert(set->begin(), set->end());
    }
    return std::optional<AddressSet>(std::move(all));
}

}  // namespace vrk::persons
