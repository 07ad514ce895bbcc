#include "app/semantic/index_builder.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <utility>
#include <vector>

#include "app/semantic/semantic_index.hpp"
#include "app/shell/app_state.hpp"
#include "app/shell/crash_report.hpp"
#include "app/shell/store_jobs.hpp"
#include "core/events/progress_reporters.hpp"
#include "core/log/module_log.hpp"
#include "core/mail/letters/search_candidates.hpp"
#include "core/semantic/embedding_model.hpp"

namespace vrk::semantic {
namespace {

namespace asio = boost::asio;

auto logger() { return log::module_logger("vrk_lib::semantic"); }

// The vectors of one batch, written at once: a batch the model cannot embed
// writes nothing. An id given twice keeps the vector of its later place.
// Answers how many letters got a vector.
Result<std::size_t> embed_batch(store::Store& store, const EmbeddingModel& model,
                                const std::vector<mail::EmbedLine>& batch) {
    std::vector<std::string> texts;
    texts.reserve(batch.size());
    for (const auto& letter : batch) texts.push_back(letter.line);
    VRK_TRY_ASSIGN(auto vectors, embed_texts(model, texts, EmbedRole::Passage));
    std::vector<std::pair<std::int64_t, std::vector<float>>> entries;
    const auto n = std::min(batch.size(), vectors.size());
    entries.reserve(n);
    for (std::size_t i = 0; i < n; ++i) entries.emplace_back(batch[i].id, std::move(vectors[i]));
    VRK_TRY(mail::save_embeddings(store, entries));
    return n;
}

asio::awaitable<void> keep_index(shell::AppHandle app) {
    auto* index = app.managed().find<SemanticIndex>();
    if (!index) co_return;
    for (;;) {
        auto pass = co_await index_waiting_letters(app);
        if (!pass) logger()->warn("индекс по смыслу: {}", pass.error().text());
        co_await index->clock().sleep(kIndexIdle);
    }
}

}  // namespace

asio::awaitable<Result<std::int64_t>> index_waiting_letters(shell::AppHandle app) {
    auto* state = app.managed().find<shell::AppState>();
    if (!state) co_return CoreError::other("индекс по смыслу: приложение не готово");
    const auto model = state->embedding_model();
    if (!model) co_return CoreError::other("индекс по смыслу: модель поиска не загружена");
    const auto report = events::semantic_progress_reporter(app.events(), "index");
    std::int64_t embedded = 0;
    for (;;) {
        auto batch = co_await shell::with_store(app.runtime(), *state,
                                                [](store::Store& store) { return mail::letters_brief(store, kIndexBatch); });
        if (!batch) co_return std::move(batch).error();
        if (batch->empty()) co_return embedded;
        // The batch's own copy of the model handle: a reload mid-pass leaves it
        // whole. Named, not a temporary: g++ 12 destroys a lambda with captures
        // that is an awaited coroutine's temporary argument twice.
        auto embed = [model, letters = std::move(*batch)](store::Store& store) {
            return embed_batch(store, *model, letters);
        };
        auto written = co_await shell::with_store(app.runtime(), *state, std::move(embed));
        if (!written) co_return std::move(written).error();
        // Letters that got no vector would come back in the next batch for ever.
        if (*written == 0) co_return CoreError::other("эмбеддинги: модель не дала ни одного вектора");
        embedded += static_cast<std::int64_t>(*written);
        auto counts = co_await shell::with_store(app.runtime(), *state,
                                                 [](store::Store& store) { return mail::embedding_counts(store); });
        if (counts) report(static_cast<std::uint64_t>(counts->embedded), static_cast<std::uint64_t>(counts->letters));
    }
}

void start_semantic_index(shell::AppHandle app) {
    auto* index = app.managed().find<SemanticIndex>();
    if (!index || !index->begin_building()) return;
    asio::co_spawn(app.runtime().executor(), keep_index(app), [](std::exception_ptr fault) {
        if (fault) shell::record_fault(fault, "индекс по смыслу");
    });
}

}  // namespace vrk::semantic
