// Thread keys: which conversation a letter belongs to. Two letters of an
// account are in one conversation when one names the other in its refs
// (In-Reply-To or References), when they share a Message-ID (copies of one
// letter in several folders), or when they share a subject of at least 8
// characters and a participant other than the user and are at most 30 days
// apart; a conversation is every letter reachable through these links,
// whatever order they arrived in.
//
// A conversation's key is the key its oldest letter opens: "s:" + its subject
// without reply prefixes + "|" + its own id, or "id:" + its own id for a
// subject too short to group by; the own id is its Message-ID, else its uid
// and date ("17-1700000000"); of letters of one date, the smaller key. Renaming
// a conversation rewrites every row of it, so while letters arrive older than
// the ones stored (a first synchronisation fetches the newest first) a
// conversation keeps the key it has and is marked unsettled; settling, at the
// end of a synchronisation, gives it the key of its oldest letter once.
// Storing the letters is the caller's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error/result.hpp"
#include "core/mail/parse/letter_parser.hpp"
#include "core/mail/letters/thread_links.hpp"

namespace vrk::store {
class Connection;
class Store;
}  // namespace vrk::store

namespace vrk::mail {

// What storing a set of letters of one account does to the conversations.
struct ThreadPlan {
    std::vector<std::string> keys;                             // per letter
    std::vector<std::vector<ThreadLink>> links;                // per letter, its thread links
    std::vector<std::pair<std::string, std::string>> renames;  // a stored key, the key its letters take
    std::vector<std::string> unsettled;                        // keys to settle later
};

// Decides the keys of `letters` (to be stored together, all new to the store)
// against the letters already stored: each joins the conversations it links
// to, and stored conversations that the new letters link become one, under
// the key of the largest. Runs on the caller's connection, which holds the
// store lock; reads only. `linked`: whether the store has its thread links
// (thread_links_kept); without them only the letters that the new ones name
// or copy are found.
Result<ThreadPlan> plan_threads(store::Connection& conn, std::string_view account_id,
                                const std::vector<const ParsedLetter*>& letters, bool linked);

// The renames and marks of a plan, in the caller's transaction.
Status join_threads(store::Connection& conn, std::string_view account_id, const ThreadPlan& plan);

// The key of one letter of `account_id` as plan_threads decides it, with the
// thread links if the store has them.
Result<std::string> assign_thread_keys(store::Connection& conn, std::string_view account_id,
                                       const ParsedLetter& letter);

// Gives every unsettled conversation the key of its oldest letter. Takes the
// lock for each step of a few hundred conversations.
Status settle_thread_keys(store::Store& store);

// Makes the thread links when they are missing or not this build's, from every
// stored letter, joining the stored conversations that they link (and keying
// letters without a key) under the key of their oldest letter. One
// transaction; the caller holds the lock and is in none.
Status keep_thread_links(store::Connection& conn);

// keep_thread_links once per store handle (again after its caches are cleared).
Status thread_links_kept(store::Store& store, store::Connection& conn);

}  // namespace vrk::mail
