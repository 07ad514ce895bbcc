// The store side of search by meaning: letters ranked by how close their stored
// vectors lie to a query vector, lifted a little when they also match the words,
// one per conversation; and the reads and writes that feed the semantic index.
// Computing vectors is the semantic index's; the word search of the letter list
// is letter_list.hpp with fts_terms.hpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error/result.hpp"
#include "core/mail/letters/mail_rows.hpp"
#include "core/mail/letters/message_summary.hpp"
#include "core/store/connection.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::mail {

// A letter found by meaning, with the score it was ranked by.
struct ScoredLetter {
    MessageSummary summary;
    float score = 0;
    bool operator==(const ScoredLetter&) const = default;
};

// Where search_candidates looks. Without a role every folder of the user's own
// mail counts (trash, junk and shared mailboxes never); a role, even a shared
// mailbox's, names exactly those folders.
struct CandidateScope {
    std::optional<std::string> account_id;
    std::optional<std::string> role;
};

// The full-text query that lifts word matches: the lower-cased stems of the
// words of 4 characters and more that are not stop words, as prefix phrases
// joined by " OR ". Empty when the text has no such word.
std::string search_word_query(std::string_view text);

// A vector in its stored form: 32-bit IEEE-754 floats, little-endian, packed.
store::Blob pack_vector(std::span<const float> vector);

// The dot product of the query and a stored vector over the elements both have;
// trailing bytes of the stored form that make no whole float are ignored.
float stored_dot_product(std::span<const float> query, std::span<const std::uint8_t> stored);

// At most `limit` letters, best first, one per thread, whose score reaches the
// floor max(best − 0.05, 0.8). Takes the store lock itself, in separate sections
// (word hits, vector scan, each letter's load); a letter gone between them is
// passed over. A limit of 0 answers nothing.
Result<std::vector<ScoredLetter>> search_candidates(store::Store& store, std::span<const float> query_vector,
                                                    std::string_view query_text, const CandidateScope& scope,
                                                    std::size_t limit);

// Stores the vectors, replacing a letter's earlier one; all or nothing.
Status save_embeddings(store::Store& store, const std::vector<std::pair<std::int64_t, std::vector<float>>>& vectors);

struct EmbeddingCounts {
    std::int64_t embedded = 0;  // rows of embeddings
    std::int64_t letters = 0;   // rows of messages
    bool operator==(const EmbeddingCounts&) const = default;
};

// Both counts under one hold of the lock, so they describe one state.
Result<EmbeddingCounts> embedding_counts(store::Store& store);

// The recent letters that resemble one of the reference vectors: inbox and
// sent letters dated after `now` − `days` days, not pending a move and not yet
// analysed, whose stored vector reaches `threshold` against at least one
// reference (over the shorter of the two lengths); their ids in row order.
Result<std::vector<std::int64_t>> recent_message_vectors(store::Store& store,
                                                         const std::vector<std::vector<float>>& references,
                                                         std::int64_t days, float threshold, std::int64_t now);

// The newest `limit` letters without a vector, in any account and folder, each
// as the line its vector is computed from. The first bad row fails the read.
Result<std::vector<EmbedLine>> letters_brief(store::Store& store, std::int64_t limit);

}  // namespace vrk::mail
