// Search by meaning itself: the query's vector from the loaded model, then the
// store's candidates nearest to it. The search command and the assistant's mail
// search both ask here; each narrows or fills up the answer its own way.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/app_state.hpp"
#include "app/shell/runtime.hpp"
#include "core/mail/letters/search_candidates.hpp"

namespace vrk::semantic {

// Up to `count` letters within `scope`, the closest in meaning first.
boost::asio::awaitable<Result<std::vector<mail::MessageSummary>>> letters_by_meaning(
    shell::Runtime& runtime, const shell::AppState& state, std::shared_ptr<const EmbeddingModel> model,
    std::string query, mail::CandidateScope scope, std::size_t count);

}  // namespace vrk::semantic
