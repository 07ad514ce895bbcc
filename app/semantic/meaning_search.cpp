/*
 * Runs two jobs in turn: the query is embedded through the blocking runner, then its vector and
 * its text go to a store job that picks and scores the candidates. If either job fails, its error
 * is the answer.
 */
#include "app/semantic/meaning_search.hpp"

#include <utility>

#include "app/shell/store_jobs.hpp"
#include "core/semantic/embedding_model.hpp"

namespace vrk::semantic {

boost::asio::awaitable<Result<std::vector<mail::MessageSummary>>> letters_by_meaning(
    shell::Runtime& runtime, const shell::AppState& state, std::shared_ptr<const EmbeddingModel> model,
    std::string query, mail::CandidateScope scope, std::size_t count) {
    // The jobs are named, not temporaries: g++ 12 destroys a lambda with captures
    // that is an awaited coroutine's temporary argument twice.
    auto embed = [model, query] { return embed_query(*model, query); };
    auto vector = co_await shell::run_blocking(runtime, std::move(embed));
    if (!vector) co_return std::move(vector).error();
    // The vector is moved in, but the query is copied, as it was for the embedding job, so each
    // job owns what it reads.
    auto search = [v = std::move(*vector), query, scope = std::move(scope), count](store::Store& store) {
        return mail::search_candidates(store, v, query, scope, count);
    };
    auto scored = co_await shell::with_store(runtime, state, std::move(search));
    if (!scored) co_return std::move(scored).error();
    std::vector<mail::MessageSummary> letters;
    letters.reserve(scored->size());
    // The store's order is kept; only the scores are dropped.
    for (auto& letter : *scored) letters.push_back(std::move(letter.summary));
    co_return letters;
}

}  // namespace vrk::semantic
