// The blocking job of the risk map: brings the risk register up to date with
// the risks just found (or, for a map of only some mailboxes, only reads their
// state, so that risks of the other mailboxes are not closed) and reads the
// register's figures. Finding the risks and the answer are the command's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <vector>

#include "app/store_jobs/context_jobs.hpp"
#include "core/proposals/risk_register.hpp"
#include "core/proposals/risk_stats.hpp"

namespace vrk::store_jobs {

struct RiskMap {
    proposals::RiskStates states;
    proposals::RiskStats stats;
};

// `now` is the Unix second the command took; `partial` when the map covers
// fewer mailboxes than there are. Any failing store step is the answer.
boost::asio::awaitable<Result<RiskMap>> risk_map_job(shell::Runtime& runtime, StoreHandle store,
                                                    std::vector<proposals::CurrentRisk> current, std::int64_t now,
                                                    bool partial);

}  // namespace vrk::store_jobs
