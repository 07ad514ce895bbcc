// Thread links: for every stored letter, the Message-IDs it names that no
// stored letter had when it arrived, and its subject paired with each
// participant, each hashed with the account to one 64-bit number and kept in a
// table ordered by it and the letter's date, so that a letter arriving later
// finds by index the stored letters that name it or share its subject and a
// participant (the letters' own columns hold these only as text). The table is derived from the letters and no part of the numbered
// schema: its objects are made and checked here; what the links mean is the
// thread keys'. A removed letter's rows stay behind, unreadable as text and
// passed over because their letter no longer matches.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::store {
class Connection;
}

namespace vrk::mail {

// The link of a term ("r:<id>" for a named Message-ID, "s:<subject>" for a
// subject) of the account, with a participant for a subject.
std::int64_t thread_link(std::string_view account_id, std::string_view term, std::string_view participant = {});

// Whether the table is there as this build defines it (a store made before
// has none, or another).
Result<bool> thread_links_present(store::Connection& conn);

// Whether the table is in the store as this build defines it.
Result<bool> thread_links_current(store::Connection& conn);

// Drops what is there of it and makes it afresh, empty, in the caller's
// transaction.
Status remake_thread_links(store::Connection& conn);

// Stores the links of the letter `letter_id` of the account, dated `date`.
Status store_thread_links(store::Connection& conn, std::int64_t letter_id, std::int64_t date,
                          const std::vector<std::int64_t>& links);

// The thread keys of the account's keyed letters that hold `link`, one per letter.
Result<std::vector<std::string>> keys_linked_by(store::Connection& conn, std::string_view account_id,
                                                std::int64_t link);

// The thread key of one keyed letter of the account that holds `link` and is
// dated within [from, to]; nothing when none is.
Result<std::optional<std::string>> key_linked_between(store::Connection& conn, std::string_view account_id,
                                                      std::int64_t link, std::int64_t from, std::int64_t to);

}  // namespace vrk::mail
