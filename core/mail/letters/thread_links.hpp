// Thread links: for every stored letter, the Message-IDs it names that no
// stored letter had when it arrived, and its subject paired with each
// participant, each hashed with the account to one 64-bit number and kept in a
// table ordered by it and the letter's date, so that a letter arriving later
// finds by index the stored letters that name it or share its subject and a
// participant (the letters' own columns hold these only as text). The table
// is derived from the letters and no part of the numbered schema: its objects
// are made and checked here; what the links mean is the thread keys'. A
// removed letter's rows stay behind, unreadable as text and passed over
// because no stored letter matches them.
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

// One link of a letter: the hash of a term ("r:<id>" for a named Message-ID,
// "s:<subject>" for a subject) of the account, with a participant for a
// subject. A dated link is looked up within a range of dates, a named one
// whatever the date.
struct ThreadLink {
    std::int64_t hash = 0;
    bool dated = false;
};
ThreadLink thread_link(std::string_view account_id, std::string_view term, std::string_view participant = {});

// Whether the table is there as this build defines it (a store made before
// has none, or another).
Result<bool> thread_links_present(store::Connection& conn);

// Whether the table is in the store as this build defines it.
Result<bool> thread_links_current(store::Connection& conn);

// Drops what is there of it and makes it afresh, empty, in the caller's
// transaction.
Status remake_thread_links(store::Connection& conn);

// A link of a stored letter.
struct StoredLink {
    std::int64_t letter_id = 0;
    std::int64_t date = 0;  // the letter's
    ThreadLink link;
};

Status store_thread_links(store::Connection& conn, const std::vector<StoredLink>& links);

// For each named link, the thread keys of the account's keyed letters that
// hold it, one per letter.
Result<std::vector<std::vector<std::string>>> keys_linked_by(store::Connection& conn, std::string_view account_id,
                                                             const std::vector<ThreadLink>& links);

// A dated link looked up within [from, to], a range of at most 30 days.
struct DatedProbe {
    ThreadLink link;
    std::int64_t from = 0;
    std::int64_t to = 0;
};

// For each probe, the thread key of one keyed letter of the account that
// holds its link within its dates; nothing where none does.
Result<std::vector<std::optional<std::string>>> keys_linked_between(store::Connection& conn,
                                                                    std::string_view account_id,
                                                                    const std::vector<DatedProbe>& probes);

}  // namespace vrk::mail
