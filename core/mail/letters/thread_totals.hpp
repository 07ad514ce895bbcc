// Thread totals: per account, folder (as the letter list's folder rule decides
// it) and thread, the number of letters, the unread ones and the newest letter,
// kept current by triggers on the letters and folders, so that a folder listed by
// threads reads one row per thread instead of every letter. The table is derived
// from the letters and is no part of the numbered schema: it is made, checked and
// rebuilt here, and a table that does not add up is refilled, never trusted.
#pragma once

#include <string>
#include <string_view>

#include "core/error/result.hpp"

namespace vrk::store {
class Connection;
class Store;
}  // namespace vrk::store

namespace vrk::mail {

// The folder a letter counts in while a move is pending (the folder rule of the
// letter list), over the letter row `letter` and its folder row `mailbox`: the
// target role, or, in a shared mailbox ("shared:<address>" or
// "shared:<address>:<role>"), the shared mailbox's inbox role or that role
// followed by ":" and the target.
std::string effective_folder_sql(std::string_view letter, std::string_view mailbox);

// Makes the table, its indexes and its triggers when any is missing or differs
// from what this build defines (dropping what differs), and refills the table
// when its letters do not add up to the store's. The caller holds the lock and
// is in no transaction.
Status keep_thread_totals(store::Connection& conn);

// Whether the folder listings may read the thread totals: checks them (as
// keep_thread_totals does) once per store handle and again after the store's
// caches are cleared. A failed check answers false, and the listings read the
// letters. The caller holds the lock of `store`, whose connection is `conn`.
bool thread_totals_kept(store::Store& store, store::Connection& conn);

// keep_thread_totals for a whole store; takes the lock.
Status prepare_thread_totals(store::Store& store);

}  // namespace vrk::mail
