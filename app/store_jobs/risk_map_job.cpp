#include "app/store_jobs/risk_map_job.hpp"

#include "app/shell/store_jobs.hpp"

namespace vrk::store_jobs {

boost::asio::awaitable<Result<RiskMap>> risk_map_job(shell::Runtime& runtime, StoreHandle store,
                                                    std::vector<proposals::CurrentRisk> current, std::int64_t now,
                                                    bool partial) {
    return shell::run_blocking(runtime, [store, current = std::move(current), now, partial]() -> Result<RiskMap> {
        RiskMap map;
        if (partial) {
            std::vector<std::string> keys;
            for (const auto& risk : current) keys.push_back(risk.key);
            VRK_TRY_ASSIGN(map.states, proposals::risk_state(*store, keys));
        } else {
            VRK_TRY_ASSIGN(map.states, proposals::refresh_risks(*store, now, current));
        }
        VRK_TRY_ASSIGN(map.stats, proposals::risk_stats(*store, now));
        return map;
    });
}

}  // namespace vrk::store_jobs
