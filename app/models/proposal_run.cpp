#include "app/models/proposal_run.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <string>
#include <utility>

#include "app/records/proposal_run_end.hpp"
#include "app/shell/app_state.hpp"
#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"
#include "core/log/module_log.hpp"
#include "core/time/unix_time.hpp"

namespace vrk::models {

namespace asio = boost::asio;

namespace {

// Bounds one run's model work when every pass leaves candidates behind.
constexpr int kMostPasses = 20;
// New mail arrives in bursts during a synchronisation; one run per burst does.
constexpr std::int64_t kAutoQuietSeconds = 119;

std::int64_t now_of(const shell::AppHandle& app) {
    const auto* services = app.managed().find<ProposalRunServices>();
    return services && services->utc_now ? services->utc_now() : time::unix_seconds_now();
}

asio::awaitable<Result<PassStats>> one_pass(const shell::AppHandle& app) {
    const auto* services = app.managed().find<ProposalRunServices>();
    if (services && services->pass) co_return co_await services->pass(app);
    co_return co_await proposal_pass(app);
}

}  // namespace

void start_proposal_run(const shell::AppHandle& app) {
    auto* state = app.managed().find<shell::AppState>();
    if (!state) return;
    if (state->proposals_running().exchange(true)) {
        state->proposals_again().store(true);
        return;
    }
    asio::co_spawn(app.runtime().executor(), proposal_run_task(app), asio::detached);
}

asio::awaitable<void> proposal_run_task(shell::AppHandle app) {
    auto* state = app.managed().find<shell::AppState>();
    if (!state) co_return;
    records::ProposalRunEnd totals;
    state->proposals_again().store(false);
    bool limited = false;
    for (int pass = 1;; ++pass) {
        bool go_on = false;
        auto stats = co_await one_pass(app);
        if (stats) {
            totals.checked += stats->checked;
            totals.added += stats->added;
            totals.more = stats->more;
            go_on = stats->checked > 0 && stats->more > 0;
        } else {
            log::module_logger("vrk_lib::commands")->info("предложения: {}", stats.error().text());
            totals.error = stats.error().text();
        }
        if (pass >= kMostPasses) {
            limited = true;
            break;
        }
        // A start asked for during the pass gets its pass here; one left
        // unserved by the limit is cleared by the next run.
        if (!go_on && !state->proposals_again().load()) break;
        state->proposals_again().store(false);
    }
    state->proposals_last_run().store(now_of(app));
    state->proposals_running().store(false);
    (void)events::emit_record_event(app.events(), events::names::kProposalsProgress, totals);
    // A start that came after the last look at "again" found the run still going and only
    // left the flag behind: it gets its own run now rather than waiting for the next one.
    if (!limited && state->proposals_again().load()) start_proposal_run(app);
}

void proposals_auto_enabled(const shell::AppHandle& app, bool throttle) {
    auto* state = app.managed().find<shell::AppState>();
    if (!state) return;
    // An unreadable setting leaves the search on.
    auto setting = state->store().get_setting("proposals_auto");
    if (setting && *setting == std::optional<std::string>("0")) return;
    if (throttle && now_of(app) - state->proposals_last_run().load() <= kAutoQuietSeconds) return;
    start_proposal_run(app);
}

}  // namespace vrk::models
