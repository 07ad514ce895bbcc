// The background proposal run: one at a time, it repeats passes over the recent
// letters while candidates remain or a start asked for more, then tells the
// page its totals; and the starts that commands and new mail make. What one
// pass does is app/models/proposal_pass.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <string_view>

#include "app/models/proposal_pass.hpp"
#include "app/shell/app_handle.hpp"

namespace vrk::models {

// What a run works with; set-up or a test may register its own, and an empty
// member takes the real one.
struct ProposalRunServices {
    static constexpr std::string_view kManagedAs = "proposalRun";

    // One pass. Empty: `proposal_pass`.
    std::function<boost::asio::awaitable<Result<PassStats>>(shell::AppHandle)> pass;
    // Unix seconds (UTC). Empty: the system clock.
    std::function<std::int64_t()> utc_now;
};

// Spawns a run and returns at once; while one goes, asks it for one more pass
// instead. Nothing without the application state.
void start_proposal_run(const shell::AppHandle& app);

// The run itself; `start_proposal_run` is its only caller outside tests, and
// it clears "running" only when it ends.
boost::asio::awaitable<void> proposal_run_task(shell::AppHandle app);

// The start after new mail: none when the setting "proposals_auto" is "0";
// throttled, none either within two minutes of the last run's end.
void proposals_auto_enabled(const shell::AppHandle& app, bool throttle);

}  // namespace vrk::models
