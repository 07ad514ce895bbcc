/*
 * Works out the register's figures by reading `risks` and `risk_events` under one hold of the
 * store lock, and writes them as JSON. For each period it takes totals and a series of equal bins,
 * all ending at `now`; then come the points of all time, the streak and the latest closed risks.
 * The periods slide with `now` to the second, while the streak goes by whole calendar days. A
 * failed count ends the call with its error instead of a partly filled answer.
 */
#include "core/proposals/risk_stats.hpp"

#include <array>
#include <optional>
#include <string_view>

#include "core/json/writer.hpp"
#include "core/store/partial_scan.hpp"
#include "core/store/row_counts.hpp"
#include "core/store/store.hpp"

namespace vrk::proposals {

namespace {

constexpr std::int64_t kDay = 86'400;
// Days are counted on Moscow's calendar, a fixed UTC+3.
constexpr std::int64_t kMoscowOffset = 10'800;
constexpr std::int64_t kMaxStreak = 365;
// Serious risks first seen longer ago than this no longer break a streak.
constexpr std::int64_t kStreakLookBack = 400 * kDay;
constexpr std::int64_t kSeriousPeak = 3;

// `span` is in seconds and reaches back from now; `bins` is how many equal parts the series cuts
// it into.
struct PeriodShape {
    std::string_view name;
    std::int64_t span;
    std::int64_t bins;
};
// Each span divides by its bins without remainder: one day, seven days, and 365 days / 12 =
// 2,628,000 seconds, or 30 days 10 hours. A remainder would leave the newest seconds outside the
// last bin.
constexpr std::array<PeriodShape, 3> kPeriods = {{
    {"month", 30 * kDay, 30},
    {"quarter", 91 * kDay, 13},
    {"year", 365 * kDay, 12},
}};

constexpr std::string_view kNewInBin = "SELECT COUNT(*) FROM risks WHERE first_seen >= ?1 AND first_seen < ?2";
// The upper end is excluded, so a moment on the border of two bins is counted in the later one and
// not twice.
constexpr std::string_view kDoneInBin =
    "SELECT COUNT(*) FROM risks WHERE status IN ('resolved', 'accepted') AND resolved_at >= ?1 AND resolved_at < ?2";

// A figure whose query fails is the answer: a 0 in its place would show a
// calm the register does not hold.
Result<std::int64_t> figure(store::Connection& conn, std::string_view sql,
                            std::initializer_list<store::SqlParam> params) {
    return conn.query_row(sql, params, [](const store::Row& r) { return r.integer(0); });
}

// Rounds down where C++ division rounds towards zero: floor_div(-1, 86400) is -1, not 0, so a time
// before the epoch still falls on the right day.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

struct SeriousRisk {
    std::int64_t first_seen = 0;
    std::optional<std::int64_t> resolved_at;
};

// Counts calendar days without a serious risk, backwards from today, which counts although it is
// not over. A serious risk open today gives 0; one closed yesterday at noon gives 1, because today
// is clear and yesterday is not.
std::int64_t streak_of(std::int64_t now, std::int64_t first_ever, const std::vector<SeriousRisk>& serious) {
    const std::int64_t today = floor_div(now + kMoscowOffset, kDay);
    for (std::int64_t n = 0;; ++n) {
        const std::int64_t begins = (today - n) * kDay - kMoscowOffset;
        const std::int64_t ends = begins + kDay;
        // Days before the register's first risk are not credited. If that risk came today and is
        // not serious, today counts, yesterday stops the walk, and the streak is 1.
        if (first_ever >= ends) return n;
        // True when the risk's life overlaps the day. One closed exactly at midnight does not
        // spoil the day that begins then.
        for (const auto& risk : serious)
            if (risk.first_seen < ends && (!risk.resolved_at || *risk.resolved_at > begins)) return n;
        // Reached when this day is clear too, so n + 1 days are counted; this also bounds the loop
        // when first_ever lies far back.
        if (n + 1 == kMaxStreak) return kMaxStreak;
    }
}

}  // namespace

void write_json(json::Writer& w, const RiskBin& b) {
    w.begin_object().field("from", b.from).field("new", b.new_risks).field("done", b.done).end_object();
}

void write_json(json::Writer& w, const RiskPeriod& p) {
    w.begin_object()
        .field("name", p.name)
        .field("appeared", p.appeared)
        .field("mitigated", p.mitigated)
        .field("byMe", p.by_me)
        .field("points", p.points)
        .field("series", p.series)
        .end_object();
}

void write_json(json::Writer& w, const RecentRisk& r) {
    w.begin_object()
        .field("key", r.key)
        .field("kind", r.kind)
        .field("level", r.level)
        .field("who", r.who)
        .field("title", r.title)
        .field("at", r.at)
        .field("how", r.how)
        .field("status", r.status)
        .end_object();
}

void write_json(json::Writer& w, const RiskStats& s) {
    w.begin_object()
        .field("points", s.points)
        .field("streak", s.streak)
        .field("periods", s.periods)
        .field("recent", s.recent)
        .field("since", s.since)
        .end_object();
}

Result<RiskStats> risk_stats(store::Store& store, std::int64_t now) {
    auto conn = store.lock();
    RiskStats stats;
    for (const auto& shape : kPeriods) {
        const std::int64_t start = now - shape.span;
        const std::int64_t width = shape.span / shape.bins;
        RiskPeriod period{std::string(shape.name)};
        VRK_TRY_ASSIGN(period.appeared, store::risk_count_query(*conn, store::kRisksAppeared, start));
        VRK_TRY_ASSIGN(period.mitigated, store::risk_count_query(*conn, store::kRisksMitigated, start));
        VRK_TRY_ASSIGN(period.by_me, store::risk_count_query(*conn, store::kRisksMitigatedByMe, start));
        for (std::int64_t i = 0; i < shape.bins; ++i) {
            // The first bin starts at `start`, and the last one ends exactly at `now`.
            const std::int64_t lo = start + i * width;
            const std::int64_t hi = lo + width;
            VRK_TRY_ASSIGN(const auto appeared, figure(*conn, kNewInBin, {lo, hi}));
            VRK_TRY_ASSIGN(const auto done, figure(*conn, kDoneInBin, {lo, hi}));
            period.series.push_back({lo, appeared, done});
        }
        VRK_TRY_ASSIGN(period.points, store::risk_count_query(*conn, store::kRiskPointsSince, start));
        stats.periods.push_back(std::move(period));
    }
    // SUM over an empty journal is NULL, which COALESCE turns into 0.
    VRK_TRY_ASSIGN(stats.points, figure(*conn, "SELECT COALESCE(SUM(points), 0) FROM risk_events", {}));

    // Rows that cannot be read are left out here and in the recent risks.
    std::vector<SeriousRisk> serious;
    const store::SqlParam serious_params[] = {kSeriousPeak, now - kStreakLookBack};
    VRK_TRY(store::partial_scan(*conn, "SELECT first_seen, resolved_at FROM risks WHERE peak >= ?1 AND first_seen >= ?2",
                                serious_params, [&](const store::Row& r) {
                                    serious.push_back({r.integer(0), r.opt_integer(1)});
                                }));
    // MIN gives one row even for an empty table, with NULL in it, so an empty register arrives
    // here as an empty optional and not as a failed query.
    VRK_TRY_ASSIGN(const auto first_ever, conn->query_row("SELECT MIN(first_seen) FROM risks", {},
                                                          [](const store::Row& r) { return r.opt_integer(0); }));
    if (first_ever) {
        stats.since = *first_ever;
        stats.streak = streak_of(now, *first_ever, serious);
    } else {
        stats.since = now;
    }

    VRK_TRY(store::partial_scan(*conn,
                                "SELECT key, kind, peak, who, title, resolved_at, how, status FROM risks "
                                "WHERE status IN ('resolved', 'accepted') ORDER BY resolved_at DESC LIMIT 12",
                                {}, [&](const store::Row& r) {
                                    // The third column is the peak, so a closed risk is listed
                                    // with the highest level it reached. A closed row without a
                                    // closing time gets 0, and SQLite sorts it last in descending
                                    // order.
                                    stats.recent.push_back({r.text(0), r.text(1), r.integer(2), r.text(3), r.text(4),
                                                            r.opt_integer(5).value_or(0), r.text(6), r.text(7)});
                                }));
    return stats;
}

}  // namespace vrk::proposals
