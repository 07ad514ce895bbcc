// Finding one mailbox in the account list by its id, byte for byte. Blocking:
// it takes the store lock, so asynchronous callers run it on the blocking pool.
#pragma once

#include <string_view>

#include "core/error/result.hpp"
#include "core/mail/accounts_list.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::accounts {

// No such mailbox: "не найдено: " + the id; a store failure as the store's error.
Result<mail::AccountSummary> find_account(store::Store& store, std::string_view account_id);

}  // namespace vrk::accounts
