// Small lookups on single stored letters: finding one by its Message-ID,
// reading its Message-ID or its own words, and the store's copy of its read
// mark. Setting \Seen on the server is the caller's, at the location answered.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error/result.hpp"
#include "core/mail/accounts/mailbox_rows.hpp"

namespace vrk::store {
class Connection;
class Store;
}  // namespace vrk::store

namespace vrk::mail {

// A letter's Message-ID as stored ('' when none) and its body without the
// quoted or forwarded tail.
struct LetterOwnText {
    std::string message_id;
    std::string body;
    bool operator==(const LetterOwnText&) const = default;
};

// The letter with this Message-ID, given bare or in angle brackets and stored
// either way; letters being moved or in trash and junk folders are not found.
// Of several copies the inbox one wins, then the newest. An identifier that is
// empty without blanks and brackets answers none without a query.
Result<std::optional<std::int64_t>> message_by_message_id(store::Store& store,
                                                          std::string_view message_id);

// The newest stored letter with this Message-ID, wherever it lies: the letter
// behind a mail card shown in a chat. The identifier is matched bare and in one
// pair of angle brackets; one empty without blanks and brackets answers none
// without a query.
Result<std::optional<std::int64_t>> message_by_message_ids(store::Store& store, std::string_view message_id);

// The letter's stored Message-ID, on the connection of a caller that holds the
// store lock. None for a missing letter, a letter without one, and a failed
// read: callers treat all three as a letter without a Message-ID.
std::optional<std::string> message_id_of(store::Connection& conn, std::int64_t letter_id);

// A missing letter fails with the store's "Query returned no rows".
Result<LetterOwnText> message_body_by_id(store::Store& store, std::int64_t letter_id);

// Sets the store's read mark and answers where the letter lives on the server:
// nothing for a letter that is only here (moved in the store alone, no UID on
// the server yet), which has no place to set the flag at. Two steps, not one
// transaction; a letter that does not exist fails the lookup with the store's
// "Query returned no rows".
Result<std::optional<LetterLocation>> set_seen(store::Store& store, std::int64_t letter_id, bool seen);

// Marks the letter read in the store; an unknown id changes nothing.
Status mark_seen(store::Store& store, std::int64_t letter_id);

}  // namespace vrk::mail
