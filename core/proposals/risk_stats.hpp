// The figures of the risk register for the risk map: risks that appeared and
// were dealt with over the last month, quarter and year with a series each,
// the points earned, the days in a row without an open serious risk, and the
// risks closed last. Read fresh on every call; nothing is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::json {
class Writer;
}
namespace vrk::store {
class Store;
}

namespace vrk::proposals {

struct RiskBin {
    std::int64_t from = 0;
    std::int64_t new_risks = 0;  // "new"
    std::int64_t done = 0;
    bool operator==(const RiskBin&) const = default;
};

struct RiskPeriod {
    std::string name;  // "month", "quarter" or "year"
    std::int64_t appeared = 0;
    std::int64_t mitigated = 0;
    std::int64_t by_me = 0;  // closed by the user, not found gone
    std::int64_t points = 0;
    std::vector<RiskBin> series;  // oldest first
    bool operator==(const RiskPeriod&) const = default;
};

struct RecentRisk {
    std::string key;
    std::string kind;
    std::int64_t level = 0;  // the risk's peak
    std::string who;
    std::string title;
    std::int64_t at = 0;  // when it was closed
    std::string how;
    std::string status;
    bool operator==(const RecentRisk&) const = default;
};

struct RiskStats {
    std::int64_t points = 0;
    std::int64_t streak = 0;  // days, today included, up to 365
    std::vector<RiskPeriod> periods;
    std::vector<RecentRisk> recent;  // at most 12, the latest closed first
    std::int64_t since = 0;
    bool operator==(const RiskStats&) const = default;
};

// Keys in the order of the fields; "byMe" and "new" as the page reads them.
void write_json(json::Writer& w, const RiskBin& bin);
void write_json(json::Writer& w, const RiskPeriod& period);
void write_json(json::Writer& w, const RecentRisk& risk);
void write_json(json::Writer& w, const RiskStats& stats);

// The first query that fails is the answer; only the serious and the recent
// risks leave out rows they cannot read. Days are Moscow calendar days.
// Holds the store lock for the whole call.
Result<RiskStats> risk_stats(store::Store& store, std::int64_t now);

}  // namespace vrk::proposals
