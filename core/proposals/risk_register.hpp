// The register of the risks the risk map has found: each risk's status and
// history, brought up to date with the risks found now, the stored state of
// given risks, and the user's actions on one risk with the points they earn.
// Finding the risks is not here.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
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

// The points for dealing with a risk: 10, 20 or 30 by its highest level, a
// level below 1 counting as 1 and above 3 as 3.
std::int64_t risk_base_points(std::int64_t peak);

// In one transaction, all or nothing: reopens the risks whose waiting time is
// over, records the new ones ("new" event), updates the known ones (a closed
// risk stays closed), closes every other open one with points ("resolved"
// event), and answers the state of each current risk.
Result<RiskStates> refresh_risks(store::Store& store, std::int64_t now, const std::vector<CurrentRisk>& current);

// The stored state of those keys the register holds; changes nothing.
Result<RiskStates> risk_state(store::Store& store, const std::vector<std::string>& keys);

// Applies one user action ("done", "resolve", "accept", "reopen", "snooze",
// "remind", "reply", "work"; exact bytes) to the risk of `key`, logs it in the
// journal and answers the points it earned. A key the register does not hold
// changes no risk but is still logged, worth the points of a level-1 risk. Any
// other action fails before anything is written.
Result<std::int64_t> risk_action(store::Store& store, const std::string& key, std::string_view action,
                                 std::int64_t now);

}  // namespace vrk::proposals
