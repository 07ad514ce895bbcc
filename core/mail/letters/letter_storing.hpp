// Storing letters that the synchronisation fetched: a batch of parsed letters
// of one folder becomes rows of messages with thread keys and classes, and a
// partly fetched letter later gets its complete bodies. Parsing and fetching
// are not here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"
#include "core/mail/parse/letter_parser.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::mail {

// The line a letter list shows under the subject: the text's words joined by
// single spaces, cut to 160 characters.
std::string letter_snippet(std::string_view text);

// Splits the words the full-text index takes from the letter, so that storing
// it only replays them: for the threads that parse letters, to spare the
// store's single writer most of the indexing.
void split_index_words(ParsedLetter& letter);

// Stores a fetched batch of the folder `mailbox_id` of the account in one
// transaction, under the store lock for the whole run. A letter whose
// Message-ID matches a local-only row of the folder (uid ≤ 0) gives that row
// its server uid instead of a second row; a (folder, uid) already stored is
// skipped. The new letters take their thread keys together, and stored
// conversations that they link become one (their letters renamed), so the
// keys do not depend on the order letters arrive in. Answers the rows inserted
// plus the rows that took their uid; on any failure nothing of the batch stays.
Result<std::uint64_t> insert_messages(store::Store& store, std::string_view account_id,
                                      std::int64_t mailbox_id,
                                      const std::vector<ParsedLetter>& letters);

// Replaces the bodies, attachment list and snippet of a stored letter by those
// of its complete source and marks it fully loaded; a calendar text already
// stored stays when the complete letter has none. Subject, addresses, date,
// thread and class stay as first stored. An unknown id changes nothing.
Status store_full_body(store::Store& store, std::int64_t letter_id, const ParsedLetter& letter);

}  // namespace vrk::mail
