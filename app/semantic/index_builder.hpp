// The semantic index: every letter without a vector gets one, sixteen at a
// time, newest first, in the background once the model is loaded; then the
// builder looks again now and then for letters that arrived since. Searching
// the vectors is the store's (core/mail/letters/search_candidates.hpp).
#pragma once

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>

#include "app/shell/app_handle.hpp"
#include "core/error/result.hpp"

namespace vrk::semantic {

// Letters a batch takes: one call of the model and one store transaction.
inline constexpr std::int64_t kIndexBatch = 16;
// How long a finished index waits before it looks for new letters.
inline constexpr std::chrono::seconds kIndexIdle{60};

// One pass over the letters that have no vector, batch after batch until none
// is left; reports "semantic-progress" {phase "index", done, total} after each
// batch. Answers how many letters got a vector; a failed batch ends the pass
// with its error and leaves the index as the batch found it.
boost::asio::awaitable<Result<std::int64_t>> index_waiting_letters(shell::AppHandle app);

// Starts the builder (passes, then the idle wait, for the rest of the run)
// unless it runs already.
void start_semantic_index(shell::AppHandle app);

}  // namespace vrk::semantic
