#include "core/proposals/risk_register.hpp"

#include <algorithm>
#include <unordered_set>

#include "core/store/partial_scan.hpp"
#include "core/store/store.hpp"

namespace vrk::proposals {

namespace {

constexpr std::string_view kStateQuery = "SELECT status, first_seen, status_at, until, how FROM risks WHERE key = ?1";

// Points for closing a risk: 10, 20 or 30 by its highest level.
std::int64_t base_points(std::int64_t peak) { return 10 * std::clamp<std::int64_t>(peak, 1, 3); }

// A key without a row, or whose row cannot be read, is left out; a query that
// does not prepare is the answer.
Result<RiskStates> states_of(store::Connection& conn, const std::vector<std::string>& keys) {
    RiskStates states;
    for (const auto& key : keys) {
        const store::SqlParam params[] = {key};
        VRK_TRY(store::partial_scan(conn, kStateQuery, params, [&](const store::Row& r) {
            states[key] = RiskState{r.text(0), r.integer(1), r.integer(2), r.opt_integer(3), r.text(4)};
        }));
    }
    return states;
}

Status log_event(store::Connection& conn, const std::string& key, std::int64_t at, std::string_view event,
                 std::int64_t points) {
    VRK_TRY(conn.execute("INSERT INTO risk_events (key, at, event, points) VALUES (?1, ?2, ?3, ?4)",
                         {key, at, event, points}));
    return {};
}

struct OpenRisk {
    std::string key;
    std::string status;
    std::int64_t peak = 0;
};

}  // namespace

Result<RiskStates> refresh_risks(store::Store& store, std::int64_t now, const std::vector<CurrentRisk>& current) {
    auto conn = store.lock();
    VRK_TRY_ASSIGN(auto transaction, store::Transaction::begin(*conn, store::Transaction::Kind::Immediate));
    std::unordered_set<std::string> found;
    for (const auto& risk : current) found.insert(risk.key);

    VRK_TRY(conn->execute("UPDATE risks SET status = 'open', status_at = ?1, until = NULL "
                          "WHERE status IN ('working', 'snoozed') AND until IS NOT NULL AND until <= ?1",
                          {now}));
    for (const auto& risk : current) {
        VRK_TRY_ASSIGN(auto changed,
                       conn->execute("UPDATE risks SET kind = ?2, level = ?3, peak = MAX(peak, ?3), who = ?4, "
                                     "title = ?5, last_seen = ?6 WHERE key = ?1",
                                     {risk.key, risk.kind, risk.level, risk.who, risk.title, now}));
        if (changed != 0) continue;
        VRK_TRY(conn->execute("INSERT INTO risks (key, kind, level, peak, who, title, first_seen, last_seen, status, "
                              "status_at) VALUES (?1, ?2, ?3, ?3, ?4, ?5, ?6, ?6, 'open', ?6)",
                              {risk.key, risk.kind, risk.level, risk.who, risk.title, now}));
        VRK_TRY(log_event(*conn, risk.key, now, "new", 0));
    }

    VRK_TRY_ASSIGN(auto open, conn->query_rows("SELECT key, status, peak FROM risks "
                                               "WHERE status IN ('open', 'working', 'snoozed')",
                                               {}, [](const store::Row& r) {
                                                   return OpenRisk{r.text(0), r.text(1), r.integer(2)};
                                               }));
    for (const auto& risk : open) {
        if (found.contains(risk.key)) continue;
        VRK_TRY(conn->execute("UPDATE risks SET status = 'resolved', status_at = ?2, resolved_at = ?2, until = NULL, "
                              "how = 'auto' WHERE key = ?1",
                              {risk.key, now}));
        // A risk the user was working on earns the full points; one that went
        // away by itself, half.
        const std::int64_t points = risk.status == "working" ? base_points(risk.peak) : base_points(risk.peak) / 2;
        VRK_TRY(log_event(*conn, risk.key, now, "resolved", points));
    }

    std::vector<std::string> keys;
    for (const auto& risk : current) keys.push_back(risk.key);
    VRK_TRY_ASSIGN(RiskStates states, states_of(*conn, keys));
    VRK_TRY(transaction.commit());
    return states;
}

Result<RiskStates> risk_state(store::Store& store, const std::vector<std::string>& keys) {
    auto conn = store.lock();
    return states_of(*conn, keys);
}

}  // namespace vrk::proposals
