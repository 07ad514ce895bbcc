/*
 * Keeps two tables in step: `risks` holds the present state of each key, and `risk_events` gains a
 * line for a new risk, a closing or a user action, with the points it earned. refresh_risks
 * compares the stored rows with the risks found now, while risk_action moves one row according to
 * the kActions table. Both write under the store lock in one transaction, and an early return on
 * error leaves it uncommitted. Reading goes through states_of, which expects the caller to hold
 * the lock.
 */
#include "core/proposals/risk_register.hpp"

#include <algorithm>
#include <unordered_set>

#include "core/store/partial_scan.hpp"
#include "core/store/store.hpp"

namespace vrk::proposals {

namespace {

constexpr std::string_view kStateQuery = "SELECT status, first_seen, status_at, until, how FROM risks WHERE key = ?1";

// A key without a row, or whose row cannot be read, is left out; a query that
// does not prepare is the answer.
Result<RiskStates> states_of(store::Connection& conn, const std::vector<std::string>& keys) {
    // The map is keyed, so a key given twice is read twice but answered once. The caller tells an
    // unknown risk by its absence from the map.
    RiskStates states;
    for (const auto& key : keys) {
        const store::SqlParam params[] = {key};
        VRK_TRY(store::partial_scan(conn, kStateQuery, params, [&](const store::Row& r) {
            states[key] = RiskState{r.text(0), r.integer(1), r.integer(2), r.opt_integer(3), r.text(4)};
        }));
    }
    return states;
}

// Opens no transaction of its own: callers run it inside theirs, so that the line stands or falls
// with the row change it describes.
Status log_event(store::Connection& conn, const std::string& key, std::int64_t at, std::string_view event,
                 std::int64_t points) {
    VRK_TRY(conn.execute("INSERT INTO risk_events (key, at, event, points) VALUES (?1, ?2, ?3, ?4)",
                         {key, at, event, points}));
    return {};
}

// What an action makes of a risk's row, and the points it earns from the base.
struct ActionEffect {
    std::string_view action;
    std::string_view status;
    // Stored as an absolute time, now + hold. Without a hold, `until` is cleared, and
    // refresh_risks then has no time at which to reopen the risk.
    std::optional<std::int64_t> hold;  // seconds until the risk opens again
    std::string_view how;
    std::int64_t (*points)(std::int64_t base);
};

constexpr std::int64_t kDay = 86'400;

// The second column decides more than the label: "resolved" and "accepted" also set resolved_at in
// risk_action, and any other status clears it. For a peak of 3 the base is 30, so "done" earns 30
// and "accept" 10; for a peak of 2, "accept" earns 20 / 3 = 6.
constexpr ActionEffect kActions[] = {
    {"done", "resolved", std::nullopt, "done", [](std::int64_t base) { return base; }},
    {"resolve", "resolved", std::nullopt, "manual", [](std::int64_t base) { return base; }},
    // Living with a risk is worth a third of dealing with it.
    {"accept", "accepted", std::nullopt, "accepted", [](std::int64_t base) { return base / 3; }},
    {"reopen", "open", std::nullopt, "", [](std::int64_t) -> std::int64_t { return 0; }},
    {"snooze", "snoozed", 7 * kDay, "", [](std::int64_t) -> std::int64_t { return 0; }},
    {"remind", "working", 3 * kDay, "remind", [](std::int64_t) -> std::int64_t { return 5; }},
    {"reply", "working", 2 * kDay, "reply", [](std::int64_t) -> std::int64_t { return 5; }},
    {"work", "working", 3 * kDay, "", [](std::int64_t) -> std::int64_t { return 2; }},
};

struct OpenRisk {
    std::string key;
    std::string status;
    std::int64_t peak = 0;
};

}  // namespace

std::int64_t risk_base_points(std::int64_t peak) { return 10 * std::clamp<std::int64_t>(peak, 1, 3); }

Result<RiskStates> refresh_risks(store::Store& store, std::int64_t now, const std::vector<CurrentRisk>& current) {
    auto conn = store.lock();
    // Immediate takes SQLite's write lock at the start, so no other writer can slip in between the
    // reads below and the updates that depend on them.
    VRK_TRY_ASSIGN(auto transaction, store::Transaction::begin(*conn, store::Transaction::Kind::Immediate));
    std::unordered_set<std::string> found;
    for (const auto& risk : current) found.insert(risk.key);

    // Runs before the closing step, which has an effect on points: a "working" risk whose time is
    // over becomes "open" here, and if it is also gone from the current list it earns half rather
    // than the full base. A risk due exactly at `now` is reopened.
    VRK_TRY(conn->execute("UPDATE risks SET status = 'open', status_at = ?1, until = NULL "
                          "WHERE status IN ('working', 'snoozed') AND until IS NOT NULL AND until <= ?1",
                          {now}));
    // Update first, insert when no row matched. The update leaves status and first_seen alone, so
    // a closed risk stays closed, and the peak can rise but not fall. A key that occurs twice in
    // the list is inserted once and updated the second time, with a single "new" event.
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

    // The rows are collected before the loop changes them. They include the risks inserted just
    // above, which the `found` test then skips.
    VRK_TRY_ASSIGN(auto open, conn->query_rows("SELECT key, status, peak FROM risks "
                                               "WHERE status IN ('open', 'working', 'snoozed')",
                                               {}, [](const store::Row& r) {
                                                   return OpenRisk{r.text(0), r.text(1), r.integer(2)};
                                               }));
    for (const auto& risk : open) {
        // Absence from the list is what closes a risk, so the list has to cover everything the
        // register tracks; an empty list closes all the risks still open.
        if (found.contains(risk.key)) continue;
        VRK_TRY(conn->execute("UPDATE risks SET status = 'resolved', status_at = ?2, resolved_at = ?2, until = NULL, "
                              "how = 'auto' WHERE key = ?1",
                              {risk.key, now}));
        // A risk the user was working on earns the full points; one that went
        // away by itself, half.
        const std::int64_t base = risk_base_points(risk.peak);
        // With a peak of 2 the base is 20: a risk in work earns 20, an open or snoozed one 10.
        const std::int64_t points = risk.status == "working" ? base : base / 2;
        VRK_TRY(log_event(*conn, risk.key, now, "resolved", points));
    }

    std::vector<std::string> keys;
    for (const auto& risk : current) keys.push_back(risk.key);
    // Read before the commit but on the same connection, so the answer already shows the reopened
    // and inserted rows.
    VRK_TRY_ASSIGN(RiskStates states, states_of(*conn, keys));
    VRK_TRY(transaction.commit());
    return states;
}

Result<RiskStates> risk_state(store::Store& store, const std::vector<std::string>& keys) {
    auto conn = store.lock();
    return states_of(*conn, keys);
}

Result<std::int64_t> risk_action(store::Store& store, const std::string& key, std::string_view action,
                                 std::int64_t now) {
    auto conn = store.lock();
    VRK_TRY_ASSIGN(auto peaks, conn->query_rows("SELECT peak FROM risks WHERE key = ?1", {key},
                                                [](const store::Row& r) { return r.integer(0); }));
    // The base follows the highest level the risk ever reached, not its present one. A key without
    // a row counts as peak 1, a base of 10.
    const std::int64_t base = peaks.empty() ? risk_base_points(1) : risk_base_points(peaks.front());
    const auto* effect = std::find_if(std::begin(kActions), std::end(kActions),
                                      [&](const ActionEffect& e) { return e.action == action; });
    if (effect == std::end(kActions)) return CoreError::other("неизвестное действие: " + std::string(action));

    // The row and its journal line together: points are never earned for a
    // change that did not happen, nor lost for one that did.
    VRK_TRY_ASSIGN(auto transaction, store::Transaction::begin(*conn, store::Transaction::Kind::Immediate));
    // Closing stamps resolved_at with `now`; any other action, such as "reopen", sets it to NULL,
    // so an earlier closing time does not linger on an open risk.
    const bool closes = effect->status == "resolved" || effect->status == "accepted";
    std::optional<std::int64_t> until;
    if (effect->hold) until = now + *effect->hold;
    VRK_TRY(conn->execute("UPDATE risks SET status = ?2, status_at = ?3, until = ?4, how = ?5, "
                          "resolved_at = CASE WHEN ?6 THEN ?3 ELSE NULL END WHERE key = ?1",
                          {key, effect->status, now, until, effect->how, closes}));
    std::int64_t points = effect->points(base);
    // The journal is searched before this action is logged, since the new line would otherwise be
    // found as an earlier one. The first "work" on a key earns 2 points, later ones 0, and the
    // later ones are still logged.
    if (action == "work") {
        // Taking a risk up earns once; taking it up again does not.
        VRK_TRY_ASSIGN(const bool before,
                       conn->query_row("SELECT EXISTS (SELECT 1 FROM risk_events WHERE key = ?1 AND event = 'work')",
                                       {key}, [](const store::Row& r) { return r.flag(0); }));
        if (before) points = 0;
    }
    VRK_TRY(log_event(*conn, key, now, action, points));
    VRK_TRY(transaction.commit());
    return points;
}

}  // namespace vrk::proposals
