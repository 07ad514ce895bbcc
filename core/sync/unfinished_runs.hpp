// The mark a mailbox run leaves in the store while the data derived from its
// letters (settled thread keys, contacts, requisite alerts, invitations) may
// lag behind them: set before the run may store letters, cleared once those
// are rebuilt. A run killed in between leaves it, and the next run of the
// account rebuilds them even when it stores nothing. When to rebuild is the
// run's.
#pragma once

#include <string_view>

#include "core/error/result.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::sync {

// Marks a run of the account as begun; answers whether the previous run left
// its mark.
Result<bool> begin_letters_run(store::Store& store, std::string_view account_id);

// Clears the account's mark: what its letters feed is up to date.
Status finish_letters_run(store::Store& store, std::string_view account_id);

}  // namespace vrk::sync
