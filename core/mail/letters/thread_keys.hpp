// Thread keys: which conversation a letter belongs to, decided against the
// letters already stored (by the ids it refers to, else by its subject and a
// shared participant within 30 days). Writing the key is the caller's work.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/error/result.hpp"
#include "core/mail/parse/letter_parser.hpp"

namespace vrk::store {
class Connection;
}

namespace vrk::mail {

// What names the letter itself inside a key: its Message-ID, else its uid and
// date ("17-1700000000").
std::string own_thread_id(const ParsedLetter& letter);

// The prefix of the keys a letter's subject looks among ("s:<subject>|", the
// subject without reply prefixes), or nothing when the subject is too short or
// absent to group by.
std::optional<std::string> subject_key_prefix(const ParsedLetter& letter);

// Whether `key` is among the keys the subject lookup of `prefix` reads: keys
// compare bytewise, as the store compares them.
bool key_under_subject_prefix(std::string_view key, std::string_view prefix);

// The key of one letter of `account_id`: the key of the stored letter it refers
// to last, else the key of a recent conversation on the same subject with a
// shared participant, else a new "s:" key (or "id:" for a subject too short to
// group by). Runs on the caller's connection, which holds the store lock and,
// when the caller writes, its transaction, so letters stored earlier in that
// transaction are found. Reads only.
Result<std::string> assign_thread_keys(store::Connection& conn, std::string_view account_id,
                                       const ParsedLetter& letter);

}  // namespace vrk::mail
