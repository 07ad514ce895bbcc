// The key's prefix is a version: changing it discards every summary stored
// under the old one, which is how a change of the summary prompt invalidates them.
#include "core/mail/analysis/summaries.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "core/store/row_counts.hpp"
#include "core/store/store.hpp"
#include "core/text/sha256.hpp"

namespace vrk::mail {
namespace {

constexpr std::string_view kKeyPrefix = "v5:";

}  // namespace

std::string summary_key(std::span<const std::int64_t> letter_ids) {
    std::vector<std::int64_t> ids(letter_ids.begin(), letter_ids.end());
    // Sorting a copy makes the ids 3, 1, 2 and 1, 2, 3 both hash "v5:1,2,3". Repeated ids stay in,
    // so 1, 1 gives another key than 1, and an empty span hashes the bare prefix.
    std::sort(ids.begin(), ids.end());
    std::string listed(kKeyPrefix);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // Without the comma the ids 1, 23 and 12, 3 would produce the same text and share a
        // summary.
        if (i > 0) listed.push_back(',');
        listed += std::to_string(ids[i]);
    }
    return text::sha256_hex(listed);
}

Status save_summary(store::Store& store, std::span<const std::int64_t> letter_ids, const std::string& text,
                    const std::string& model, std::int64_t now) {
    // The key is computed before the lock is taken, so hashing does not lengthen the hold.
    const std::string key = summary_key(letter_ids);
    auto conn = store.lock();
    VRK_TRY(
        conn->execute("INSERT INTO summaries (key, text, model, created_at) VALUES (?1, ?2, ?3, ?4) "
                      "ON CONFLICT(key) DO UPDATE SET text = excluded.text, model = excluded.model, "
                      "created_at = excluded.created_at",
                      {key, text, model, now}));
    return {};
}

Result<std::optional<CachedSummary>> summary(store::Store& store, std::span<const std::int64_t> letter_ids) {
    const std::string key = summary_key(letter_ids);
    auto conn = store.lock();
    VRK_TRY_ASSIGN(auto rows, conn->query_rows("SELECT text, model, created_at FROM summaries WHERE key = ?1", {key},
                                               [](const store::Row& r) {
                                                   return CachedSummary{r.text(0), r.text(1), r.integer(2)};
                                               }));
    if (rows.empty()) return std::optional<CachedSummary>();
    return std::optional<CachedSummary>(std::move(rows.front()));
}

Result<AiResultCounts> reset_ai_results(store::Store& store, bool dry) {
    // One hold covers counting and deleting, so no other user of the lock can change the rows in
    // between.
    auto conn = store.lock();
    const auto& clauses = store::kModelResultClauses;
    std::array<std::int64_t, clauses.size()> counts{};
    for (std::size_t i = 0; i < clauses.size(); ++i) {
        VRK_TRY_ASSIGN(counts[i], store::count_rows(*conn, clauses[i]));
    }
    if (!dry) {
        VRK_TRY_ASSIGN(auto tx, store::Transaction::begin(*conn));
        // The fragments that were counted are the ones deleted, so a dry run reports on the same
        // conditions. A failing statement returns before the commit, which keeps the deletion all
        // or nothing.
        for (auto fragment : clauses) VRK_TRY(conn->execute("DELETE " + std::string(fragment)));
        VRK_TRY(tx.commit());
    }
    // The fields are filled by position, so kModelResultClauses must keep the order summaries,
    // facts, proposals, analysed; a reordering would still compile but mislabel the counts.
    return AiResultCounts{counts[0], counts[1], counts[2], counts[3]};
}

}  // namespace vrk::mail
