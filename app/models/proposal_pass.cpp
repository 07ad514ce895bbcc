#include "app/models/proposal_pass.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/models/letter_analysis.hpp"
#include "app/shell/store_jobs.hpp"
#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"
#include "core/events/progress_reporters.hpp"
#include "core/log/module_log.hpp"
#include "core/mail/analysis/analysis_selection.hpp"
#include "core/mail/letters/search_candidates.hpp"
#include "core/proposals/seed_phrases.hpp"
#include "core/semantic/embedding_model.hpp"
#include "core/time/unix_time.hpp"

namespace vrk::models {

namespace asio = boost::asio;

namespace {

// Bounds one pass's model work; what does not fit waits for the next pass.
constexpr std::size_t kBatch = 60;
constexpr std::uint32_t kLookBackDays = 3;
constexpr std::uint32_t kCandidateLimit = 1000;
// Recent letters that ask for nothing obvious still get a look, a few per pass.
constexpr std::uint32_t kTopUpLimit = 15;
// More parallel requests only meet the providers' rate limits sooner.
constexpr std::size_t kLettersInFlight = 3;

// What the letters in flight share.
struct LetterLanes {
    std::vector<std::int64_t> batch;
    std::atomic<std::size_t> next{0};
    std::atomic<std::uint64_t> added{0};
    std::atomic<std::uint64_t> done{0};
    std::atomic<bool> stop{false};
    std::mutex stop_mu;
    std::string stop_detail;
};

// Takes the next letter of the batch until none is left. After a model failure
// the letters not yet started end at once, uncounted and untold.
asio::awaitable<void> analyse_letters(shell::AppHandle app, shell::AppState& state, LetterLanes& lanes) {
    const auto progress = events::proposals_progress_reporter(app.events());
    for (std::size_t i = lanes.next++; i < lanes.batch.size(); i = lanes.next++) {
        if (lanes.stop.load()) continue;
        const std::int64_t id = lanes.batch[i];
        auto report = co_await analyze_letter(app, state, id);
        if (report) {
            lanes.added += report->added;
            if (report->added > 0) (void)events::emit_unit_event(app.events(), events::names::kProposalsUpdated);
        } else {
            log::module_logger("vrk_lib::commands")
                ->warn("предложения по письму {}: {}", id, report.error().text());
            if (report.error().kind() == CoreError::Kind::Model) {
                std::lock_guard lock(lanes.stop_mu);
                lanes.stop_detail = report.error().detail();
                lanes.stop.store(true);
            }
        }
        const std::uint64_t done = ++lanes.done;
        progress(done, lanes.batch.size(), lanes.added.load());
    }
}

// The letters a pass adds to what the patterns found, as described at its call.
template <class Select>
asio::awaitable<Result<std::vector<std::int64_t>>> top_up(shell::AppHandle app, shell::AppState& state,
                                                          std::int64_t now, Select& select) {
    const auto model = state.embedding_model();
    if (!model) co_return co_await select(kTopUpLimit, true);
    // Named, not temporaries: g++ 12 destroys a lambda with captures that is an
    // awaited coroutine's temporary argument twice.
    auto embed = [model] {
        const std::vector<std::string> phrases(proposals::kSeedPhrases.begin(), proposals::kSeedPhrases.end());
        return semantic::embed_texts(*model, phrases, semantic::EmbedRole::Query);
    };
    auto seeds = co_await shell::run_blocking(app.runtime(), std::move(embed));
    if (!seeds) co_return std::move(seeds).error();
    auto match = [seeds = std::move(*seeds), now](store::Store& store) {
        return mail::recent_message_vectors(store, seeds, proposals::kSeedLookBackDays, proposals::kSeedThreshold, now);
    };
    co_return co_await shell::with_store(app.runtime(), state, std::move(match));
}

}  // namespace

asio::awaitable<Result<PassStats>> proposal_pass(shell::AppHandle app) {
    auto* state = app.managed().find<shell::AppState>();
    if (!state) co_return PassStats{};
    const std::int64_t now = time::unix_seconds_now();
    auto select = [&](std::uint32_t limit, bool take_all_recent) {
        return shell::with_store(app.runtime(), *state, [state, limit, take_all_recent, now](store::Store& store) {
            return mail::letters_to_analyze(store, state->skipped_letters(), kLookBackDays, limit, take_all_recent,
                                            now);
        });
    };

    auto first = co_await select(kCandidateLimit, false);
    if (!first) co_return std::move(first).error();
    LetterLanes lanes;
    PassStats stats;
    stats.more = first->size() > kBatch ? first->size() - kBatch : 0;
    lanes.batch.assign(first->begin(), first->begin() + static_cast<std::ptrdiff_t>(std::min(first->size(), kBatch)));

    // The top-up: with the embedding model, the recent letters that resemble one
    // of the seed phrases; without it, the forced recent list. Its failure costs
    // only the top-up.
    auto recent = co_await top_up(app, *state, now, select);
    if (recent)
        for (const std::int64_t id : *recent) {
            if (lanes.batch.size() >= kBatch) break;
            if (std::ranges::find(lanes.batch, id) == lanes.batch.end()) lanes.batch.push_back(id);
        }

    events::proposals_progress_reporter(app.events())(0, lanes.batch.size(), 0);
    auto executor = co_await asio::this_coro::executor;
    using Launch = decltype(asio::co_spawn(executor, std::declval<asio::awaitable<void>>(), asio::deferred));
    std::vector<Launch> launches;
    for (std::size_t i = 0; i < std::min(kLettersInFlight, lanes.batch.size()); ++i)
        launches.push_back(asio::co_spawn(executor, analyse_letters(app, *state, lanes), asio::deferred));
    if (!launches.empty()) {
        auto [order, faults] = co_await asio::experimental::make_parallel_group(std::move(launches))
                                   .async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
        for (auto& fault : faults)
            if (fault) std::rethrow_exception(fault);
    }

    if (lanes.stop.load()) {
        std::lock_guard lock(lanes.stop_mu);
        co_return CoreError::model(lanes.stop_detail);
    }
    // The chats of Telegram and of the organisation's server are not searched
    // yet: a pass covers the mail alone, so it adds no chat proposals.
    stats.added = lanes.added.load();
    stats.checked = lanes.done.load();
    co_return stats;
}

}  // namespace vrk::models
