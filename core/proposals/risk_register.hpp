// The register of the risks the risk map has found: each risk's status and
// history, brought up to date with the risks found now, and the stored state
// of given risks. Finding the risks and the user's actions on them are not here.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::proposals {

// One risk as the risk map found it now; the key names it across runs.
struct CurrentRisk {
    std::string key;
    std::string kind;
    std::string who;
    std::string title;
    std::int64_t level = 0;
};

struct RiskState {
    std::string status;  // "open", "working", "snoozed", "resolved" or "accepted"
    std::int64_t first_seen = 0;
    std::int64_t status_at = 0;
    std::optional<std::int64_t> until;  // when a "working" or "snoozed" risk opens again
    std::string how;
    bool operator==(const RiskState&) const = default;
};

using RiskStates = std::map<std::string, RiskState>;

// In one transaction, all or nothing: reopens the risks whose waiting time is
// over, records the new ones ("new" event), updates the known ones (a closed
// risk stays closed), closes every other open one with points ("resolved"
// event), and answers the state of each current risk.
Result<RiskStates> refresh_risks(store::Store& store, std::int64_t now, const std::vector<CurrentRisk>& current);

// The stored state of those keys the register holds; changes nothing.
Result<RiskStates> risk_state(store::Store& store, const std::vector<std::string>& keys);

}  // namespace vrk::proposals
