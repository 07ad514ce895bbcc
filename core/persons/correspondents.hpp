// The addresses the user deals with through a mailbox: senders and recipients
// of its letters, its address book and its organisation colleagues, never the
// user's own addresses. Computing a set reads every letter of the mailbox, so a
// set is kept for a minute in the store's correspondents cache.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::persons {

using AddressSet = std::unordered_set<std::string>;

// How long a computed set is handed out again without reading the store.
inline constexpr std::chrono::seconds kCorrespondentsFresh{60};

// The set of one mailbox (lower-case addresses without surrounding blanks and
// angle brackets); a set computed less than a minute before `now` is handed out
// again, the same object. A failure to list the accounts, to read the letters or
// to build the organisation index ends it and caches nothing; unreadable letter
// rows and an unreadable address book are passed over.
Result<std::shared_ptr<const AddressSet>> correspondents_of_account(
    store::Store& store, std::string_view account_id,
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

// The union of the sets of the given mailboxes; none when no mailbox is given
// (no restriction). The first failure ends it.
Result<std::optional<AddressSet>> correspondents_all_accounts(
    store::Store& store, const std::vector<std::string>& account_ids,
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

}  // namespace vrk::persons
