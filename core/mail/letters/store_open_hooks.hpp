// The mail store's part in opening the store: the work that the opening runs on
// letters already stored. Which steps run, and when, is the opening's business.
#pragma once

#include "core/store/store.hpp"

namespace vrk::mail {

// The hooks the mail store fills for Store::open: the thread key of a stored
// letter that has none, and the contacts rebuild when the table is empty.
store::OpenHooks store_open_hooks();

}  // namespace vrk::mail
