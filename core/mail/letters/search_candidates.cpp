// Scoring is a full scan of the vectors in scope, row by row under one hold of the
// lock; there is no vector index. Letters are loaded only for the candidates that
// pass the floor, and only until the limit is reached.
#include "core/mail/letters/search_candidates.hpp"

#include <algorithm>
#include <bit>
#include <compare>
#include <cstring>
#include <unordered_set>

#include "core/mail/contacts/bulk_sender.hpp"
#include "core/mail/letters/message_detail_read.hpp"
#include "core/semantic/vector_match.hpp"
#include "core/store/store.hpp"
#include "core/text/unicode.hpp"
#include "core/text/words.hpp"
#include "core/writer/quoted_tail.hpp"

namespace vrk::mail {
namespace {

// How much a word match lifts a letter and a bulk sender lowers it: enough to
// reorder letters of nearly equal meaning, never to outweigh the vectors.
constexpr float kWordLift = 0.03f;
constexpr float kBulkPenalty = 0.03f;
// Letters further than this below the best one are not worth showing, and below
// the absolute floor nothing is close enough to count as found.
constexpr float kBelowBest = 0.05f;
constexpr float kAbsoluteFloor = 0.8f;

constexpr const char* kWordHitsSql = "SELECT rowid FROM messages_fts WHERE messages_fts MATCH ?1 LIMIT 2000";

// Letters of shared mailboxes are searched only when their folder is asked for.
constexpr const char* kVectorScanSql =
    "SELECT e.message_id, e.vec, COALESCE(m.thread_key, ''), m.from_addr FROM embeddings e\n"
    "    JOIN messages m ON m.id = e.message_id JOIN mailboxes b ON b.id = m.mailbox_id\n"
    "    WHERE m.pending IS NULL AND (?1 IS NULL OR m.account_id = ?1) AND (?2 IS NULL OR b.role = ?2)\n"
    "    AND b.role NOT IN ('trash', 'junk') AND (?2 IS NOT NULL OR b.role NOT LIKE 'shared:%')";

// The line by which the semantic index knows a letter: its own words only, cut
// so that a long letter does not outweigh its subject and sender.
constexpr std::size_t kPromptBodyChars = 1500;

std::string letter_prompt_line(std::string_view subject, std::string_view sender, std::string_view body) {
    const std::string own = writer::strip_quoted_tail(body);
    return std::string(subject) + ". От: " + std::string(sender) + ". " +
           std::string(text::prefix_chars(own, kPromptBodyChars));
}

struct Candidate {
    std::int64_t id = 0;
    float score = 0;
    std::string thread_key;  // empty when the letter has none
};

float float_at(const std::uint8_t* bytes) {
    std::uint32_t bits;
    std::memcpy(&bits, bytes, sizeof bits);
    if constexpr (std::endian::native == std::endian::big) bits = __builtin_bswap32(bits);
    return std::bit_cast<float>(bits);
}

std::unordered_set<std::int64_t> word_hits(store::Store& store, const std::string& query) {
    std::unordered_set<std::int64_t> hits;
    if (query.empty()) return hits;
    // A failing full-text statement only costs the lift: the ids read so far still count.
    auto conn = store.lock();
    conn->scan(kWordHitsSql, {query}, [&](const store::Row& r) {
        hits.insert(r.integer(0));
        return true;
    });
    return hits;
}

// One row of the vector scan scored; nothing for a row that cannot be read.
std::optional<Candidate> scored(const store::Row& r, std::span<const float> query_vector,
                                const std::unordered_set<std::int64_t>& hits) {
    try {
        Candidate c;
        c.id = r.integer(0);
        c.score = stored_dot_product(query_vector, r.bytes(1));
        c.thread_key = r.text(2);
        if (!hits.empty() && hits.contains(c.id)) c.score += kWordLift;
        if (is_bulk_sender(text::to_lower(r.text(3)))) c.score -= kBulkPenalty;
        return c;
    } catch (const store::RowError&) {
        return std::nullopt;
    }
}

Result<std::vector<Candidate>> scored_candidates(store::Store& store, std::span<const float> query_vector,
                                                 const CandidateScope& scope,
                                                 const std::unordered_set<std::int64_t>& hits) {
    auto conn = store.lock();
    VRK_TRY_ASSIGN(auto rows, conn->query_rows(kVectorScanSql, {scope.account_id, scope.role},
                                               [&](const store::Row& r) { return scored(r, query_vector, hits); }));
    std::vector<Candidate> candidates;
    candidates.reserve(rows.size());
    for (auto& row : rows)
        if (row) candidates.push_back(std::move(*row));
    return candidates;
}

}  // namespace

std::string search_word_query(std::string_view text) {
    const std::string lowered = text::to_lower(text);
    std::string query;
    for (const auto& stem : text::search_stems(lowered)) {
        if (!query.empty()) query += " OR ";
        query += "\"" + stem + "\"*";
    }
    return query;
}

store::Blob pack_vector(std::span<const float> vector) {
    store::Blob out(vector.size() * 4);
    for (std::size_t i = 0; i < vector.size(); ++i) {
        auto bits = std::bit_cast<std::uint32_t>(vector[i]);
        if constexpr (std::endian::native == std::endian::big) bits = __builtin_bswap32(bits);
        std::memcpy(out.data() + i * 4, &bits, sizeof bits);
    }
    return out;
}

float stored_dot_product(std::span<const float> query, std::span<const std::uint8_t> stored) {
    const std::size_t n = std::min(query.size(), stored.size() / 4);
    float sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += query[i] * float_at(stored.data() + i * 4);
    return sum;
}

Result<std::vector<ScoredLetter>> search_candidates(store::Store& store, std::span<const float> query_vector,
                                                    std::string_view query_text, const CandidateScope& scope,
                                                    std::size_t limit) {
    const auto hits = word_hits(store, search_word_query(query_text));
    VRK_TRY_ASSIGN(auto candidates, scored_candidates(store, query_vector, scope, hits));

    // Under the total order of floats, so that a NaN from a broken vector cannot
    // upset the sort; equal scores keep the order they were read in.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return std::strong_order(a.score, b.score) > 0; });

    std::vector<ScoredLetter> found;
    if (candidates.empty() || limit == 0) return found;
    const float floor = std::max(candidates.front().score - kBelowBest, kAbsoluteFloor);
    std::unordered_set<std::string> seen_threads;
    for (const auto& c : candidates) {
        if (c.score < floor) break;
        if (!c.thread_key.empty() && !seen_threads.insert(c.thread_key).second) continue;
        // A letter deleted since the scan is passed over; its thread stays taken.
        if (auto detail = message_detail(store, c.id)) found.push_back({std::move(detail->summary), c.score});
        if (found.size() >= limit) break;
    }
    return found;
}

Status save_embeddings(store::Store& store, const std::vector<std::pair<std::int64_t, std::vector<float>>>& vectors) {
    auto conn = store.lock();
    VRK_TRY_ASSIGN(auto tx, store::Transaction::begin(*conn));
    for (const auto& [id, vector] : vectors) {
        const store::Blob packed = pack_vector(vector);
        VRK_TRY(conn->execute("INSERT OR REPLACE INTO embeddings (message_id, vec) VALUES (?1, ?2)", {id, packed}));
    }
    return tx.commit();
}

Result<EmbeddingCounts> embedding_counts(store::Store& store) {
    auto conn = store.lock();
    auto count = [](const store::Row& r) { return r.integer(0); };
    EmbeddingCounts counts;
    VRK_TRY_ASSIGN(counts.embedded, conn->query_row("SELECT COUNT(*) FROM embeddings", {}, count));
    VRK_TRY_ASSIGN(counts.letters, conn->query_row("SELECT COUNT(*) FROM messages", {}, count));
    return counts;
}

Result<std::vector<std::int64_t>> recent_message_vectors(store::Store& store,
                                                         const std::vector<std::vector<float>>& references,
                                                         std::int64_t days, float threshold, std::int64_t now) {
    const store::SqlParam since[] = {now - days * 86'400};
    auto conn = store.lock();
    return semantic::vector_match_scan(*conn, semantic::kRecentVectorsQuery, since, references, threshold);
}

Result<std::vector<EmbedLine>> letters_brief(store::Store& store, std::int64_t limit) {
    auto conn = store.lock();
    return conn->query_rows(EmbedLine::kSql, {limit}, [](const store::Row& r) {
        // An empty name gives way to the address; a name of blanks is still a name.
        std::string name = r.text(2);
        const std::string sender = name.empty() ? r.text(3) : std::move(name);
        return EmbedLine{r.integer(0), letter_prompt_line(r.text(1), sender, r.text(4))};
    });
}

}  // namespace vrk::mail
