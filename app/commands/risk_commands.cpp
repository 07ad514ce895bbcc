#include "app/commands/risk_commands.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/app_state.hpp"
#include "app/store_jobs/risk_map_job.hpp"
#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"
#include "core/proposals/risk_map.hpp"
#include "core/proposals/risk_register.hpp"
#include "core/time/unix_time.hpp"

namespace vrk::commands {
namespace {

namespace asio = boost::asio;
using shell::AppHandle;
using shell::AppState;

// The arguments of every co_await here are named first: g++ 12 destroys a
// temporary that lives across a co_await twice.
asio::awaitable<Result<proposals::RiskMapAnswer>> risk_map(AppHandle app, AppState& state,
                                                           mail::AccountSelection accounts) {
    auto& runtime = app.runtime();
    const auto store = state.store_handle();
    bool partial = false;
    if (accounts && !accounts->empty()) {
        // Not knowing the count, the map counts as whole: closing a risk too many
        // is mended by the next map, a risk never closed is not.
        auto mailboxes = co_await store_jobs::mailbox_count_job(runtime, store);
        partial = mailboxes && proposals::map_is_partial(accounts, *mailboxes);
    }
    const std::int64_t now = time::unix_seconds_now();
    auto items = co_await store_jobs::attention_job(runtime, store, accounts, now);
    if (!items) co_return std::move(items).error();
    auto inputs = proposals::risk_inputs(*items);
    auto map = co_await store_jobs::risk_map_job(runtime, store, std::move(inputs), now, partial);
    if (!map) co_return std::move(map).error();
    proposals::fill_risk_states(*items, map->states, now);
    co_return proposals::RiskMapAnswer{std::move(*items), std::move(map->stats), partial};
}

// A plain body: the table runs it as a job on the blocking pool.
Result<std::int64_t> risk_act(AppHandle& app, AppState& state, std::string key, std::string action) {
    VRK_TRY_ASSIGN(const auto points, proposals::risk_action(state.store(), key, action, time::unix_seconds_now()));
    (void)events::emit_unit_event(app.events(), events::names::kRisksUpdated);
    return points;
}

}  // namespace

void register_risk_commands(CommandTable& table) {
    table.async<"risk_map", "accounts">(risk_map);
    table.async<"risk_act", "key", "action">(risk_act);
}

}  // namespace vrk::commands
