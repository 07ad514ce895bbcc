// The indexes the letter list, the folder figures and the mailbox list read
// instead of whole folders. They are derived from the letters and are no part
// of the numbered schema: made when missing or defined otherwise, checked once
// per store handle and again after its caches are cleared.
#pragma once

namespace vrk::store {
class Connection;
class Store;
}  // namespace vrk::store

namespace vrk::mail {

// Whether the store has the indexes. A store that cannot make them answers
// false, and its readers run their plain statements, slower but with the same
// answers. The caller holds the lock of `store`, whose connection is `conn`,
// and is in no transaction.
bool list_indexes_ready(store::Store& store, store::Connection& conn);

}  // namespace vrk::mail
