// The cache of model summaries of sets of letters, kept under a key made of the
// letter ids, and the reset that clears every cached model result (summaries,
// extracted facts, open model proposals, analysis marks). Asking a model is elsewhere.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/error/result.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::mail {

// The lower-case hex SHA-256 of "v5:" and the ids in ascending order joined by
// ","; the caller's order does not matter, repeated ids do.
std::string summary_key(std::span<const std::int64_t> letter_ids);

struct CachedSummary {
    std::string text;
    std::string model;  // may be empty
    std::int64_t created_at = 0;
    bool operator==(const CachedSummary&) const = default;
};

// A second summary of the same letters replaces the first; `now` is its created_at.
Status save_summary(store::Store& store, std::span<const std::int64_t> letter_ids, const std::string& text,
                    const std::string& model, std::int64_t now);

// Nothing when the letters have no summary.
Result<std::optional<CachedSummary>> summary(store::Store& store, std::span<const std::int64_t> letter_ids);

struct AiResultCounts {
    std::int64_t summaries = 0;
    std::int64_t facts = 0;      // settings rows "facts_ai:…"
    std::int64_t proposals = 0;  // model proposals neither accepted nor declined
    std::int64_t analyzed = 0;   // letters marked as analysed
    bool operator==(const AiResultCounts&) const = default;
};

// Counts the cached model results and, unless `dry`, deletes them all in one
// transaction (all four kinds or none). Answers the counts taken before.
Result<AiResultCounts> reset_ai_results(store::Store& store, bool dry);

}  // namespace vrk::mail
