// The risk register and its figures on a real store: what a refresh records,
// keeps and closes with which points, that a failed refresh leaves nothing
// behind, and the periods, streak and recent risks of the statistics.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/json/writer.hpp"
#include "core/proposals/risk_register.hpp"
#include "core/proposals/risk_stats.hpp"
#include "tests/mail/mail_store_fixture.hpp"

namespace vrk::test {
namespace {

using proposals::CurrentRisk;

// Slots and streaks are counted in seconds. Subtracting the remainder drops kNow to UTC midnight
// before nine hours are added, so whole days taken from it stay at the same hour.
constexpr std::int64_t kDay = 86'400;
// 2027-01-15 12:00 Moscow time (09:00 UTC).
constexpr std::int64_t kNow = 1'800'003'600 - 1'800'003'600 % kDay + 9 * 3600;
// Moscow is UTC+3, so this is 21:00 UTC of the previous day. The streak cases depend on that:
// their day starts here and not at UTC midnight.
constexpr std::int64_t kMoscowMidnight = kNow - 12 * 3600;

class RiskRegister : public ::testing::Test, public MailStore {
protected:
    // Writes a row directly, past refresh_risks, so no risk_events row goes with it and points
    // appear only where a test logs them. One value fills both level and peak, and first_seen also
    // serves as last_seen and status_at. A failed ASSERT leaves only this helper, so the calling
    // test would run on.
    void risk(const std::string& key, std::int64_t peak, const std::string& status, std::int64_t first_seen,
              std::optional<std::int64_t> until = std::nullopt, std::optional<std::int64_t> resolved_at = std::nullopt,
              const std::string& how = "") {
        auto conn = store().lock();
        ASSERT_TRUE(conn->execute("INSERT INTO risks (key, kind, level, peak, first_seen, last_seen, status, status_at, "
                                  "until, resolved_at, how) VALUES (?1, 'k', ?2, ?2, ?3, ?3, ?4, ?3, ?5, ?6, ?7)",
                                  {key, peak, first_seen, status, until, resolved_at, how})
                        .ok());
    }
    // "key event points" of the log, in order.
    std::vector<std::string> events() {
        return *store().lock()->query_rows("SELECT key || ' ' || event || ' ' || points FROM risk_events ORDER BY id", {},
                                           [](const store::Row& r) { return r.text(0); });
    }
    // Gives "status/how/peak". An empty how leaves two slashes together, as in "open//2" for a
    // risk nobody has closed.
    std::string status_of(const std::string& key) {
        return *store().lock()->query_row("SELECT status || '/' || how || '/' || peak FROM risks WHERE key = ?1", {key},
                                          [](const store::Row& r) { return r.text(0); });
    }
};

// Each seeded row stands for one state at the moment of a scan. Those the scan doesn't find must
// close, whatever their until says; those it finds stay, and an until equal to kNow already counts
// as run out.
TEST_F(RiskRegister, RefreshRecordsKeepsAndClosesWithPoints) {
    risk("closed", 1, "resolved", 10, std::nullopt, 20, "manual");
    risk("working", 2, "working", 10, kNow + 100);
    risk("snoozed", 3, "snoozed", 10, kNow + 100);
    risk("open", 1, "open", 10);
    risk("lapsed", 3, "working", 10, kNow - 1);
    risk("due now", 2, "snoozed", 10, kNow);

    // "due now" is found at level 1 with a stored peak of 2, and "closed" at level 3 with a peak
    // of 1. The peak may only rise, so they end at 2 and 3.
    auto states = proposals::refresh_risks(
        store(), kNow, {CurrentRisk{"fresh", "k", "Анна", "Новый", 2}, CurrentRisk{"closed", "k", "", "", 3},
                        CurrentRisk{"due now", "k", "", "", 1}});
    ASSERT_TRUE(states.ok()) << states.error().text();
    EXPECT_EQ(states->size(), 3u);
    EXPECT_EQ(states->at("fresh"), (proposals::RiskState{"open", kNow, kNow, std::nullopt, ""}));
    EXPECT_EQ(states->at("closed").status, "resolved") << "a closed risk found again stays closed";
    EXPECT_EQ(states->at("due now"), (proposals::RiskState{"open", 10, kNow, std::nullopt, ""}));
    EXPECT_EQ(status_of("closed"), "resolved/manual/3") << "its peak still rises";
    EXPECT_EQ(status_of("due now"), "open//2");
    EXPECT_EQ(status_of("working"), "resolved/auto/2");
    auto logged = events();
    // Sorted because the order in which one refresh closes several risks is not part of what is
    // checked.
    std::sort(logged.begin(), logged.end());
    // The points fit five per step of the peak, doubled while work is still in time: open 1 gives
    // 5, snoozed 3 gives 15, working 2 gives 20. "lapsed" was also being worked on, but its until
    // passed a second ago, so it gets 15 and not 30. Reopening "due now" and finding "closed"
    // again log nothing.
    EXPECT_EQ(logged, (std::vector<std::string>{"fresh new 0", "lapsed resolved 15", "open resolved 5",
                                                "snoozed resolved 15", "working resolved 20"}));

    // An empty scan closes what is still open and answers no state.
    auto emptied = proposals::refresh_risks(store(), kNow + 1, {});
    ASSERT_TRUE(emptied.ok());
    EXPECT_TRUE(emptied->empty());
    EXPECT_EQ(status_of("fresh"), "resolved/auto/2");
    EXPECT_EQ(status_of("due now"), "resolved/auto/2");
}

TEST_F(RiskRegister, AFailedRefreshLeavesTheRegisterAsItWas) {
    risk("open", 1, "open", 10);
    // Only the 'resolved' event is refused, so recording "fresh" can succeed before closing "open"
    // fails. ABORT undoes just the failing statement in SQLite; the earlier writes vanish only if
    // the refresh runs as one transaction and rolls it back.
    exec("CREATE TRIGGER refuse BEFORE INSERT ON risk_events WHEN NEW.event = 'resolved' "
         "BEGIN SELECT RAISE(ABORT, 'нельзя'); END");
    auto failed = proposals::refresh_risks(store(), kNow, {CurrentRisk{"fresh", "k", "", "", 1}});
    ASSERT_FALSE(failed.ok());
    EXPECT_TRUE(failed.error().text().starts_with("хранилище: ")) << failed.error().text();
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(status_of("open"), "open//1");
    EXPECT_FALSE(proposals::risk_state(store(), {"fresh"})->contains("fresh"));
}

TEST_F(RiskRegister, EmptyRegisterFigures) {
    auto stats = proposals::risk_stats(store(), kNow);
    ASSERT_TRUE(stats.ok()) << stats.error().text();
    // With no risk to date from, the start falls back to the given time, and the streak is 0 and
    // not a full run of quiet days.
    EXPECT_EQ(stats->since, kNow);
    EXPECT_EQ(stats->streak, 0);
    EXPECT_EQ(stats->points, 0);
    EXPECT_TRUE(stats->recent.empty());
    ASSERT_EQ(stats->periods.size(), 3u);
    const std::pair<const char*, std::size_t> shapes[] = {{"month", 30}, {"quarter", 13}, {"year", 12}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(stats->periods[i].name, shapes[i].first);
        EXPECT_EQ(stats->periods[i].series.size(), shapes[i].second);
    }
    // A twelfth of a 365-day year: 31'536'000 / 12 = 2'628'000 seconds, or 30 days and 10 hours.
    // The year's slots are equal in length and don't follow calendar months.
    EXPECT_EQ(stats->periods[2].series[1].from - stats->periods[2].series[0].from, 2'628'000);
    const std::string text = json::to_json_text(stats->periods[0]);
    // Comparing the start of the text fixes the order of the members as well as their names,
    // including by_me written as "byMe".
    EXPECT_TRUE(text.starts_with(R"({"name":"month","appeared":0,"mitigated":0,"byMe":0,"points":0,"series":[{"from":)"))
        << text;
}

// A peak of 3 breaks the streak and 2 does not. Today counts as soon as it is free, hence 1 in the
// first case. The closing moment is exclusive: closed at midnight leaves today free, closed at
// 10:00 does not. The last two cases put the limit of the look-back between 399 and 401 days; a
// risk beyond it no longer counts, and the streak stops at 365.
TEST_F(RiskRegister, StreakCountsMoscowDaysWithoutAnOpenSeriousRisk) {
    struct Case {
        const char* name;
        std::int64_t first_seen;
        std::optional<std::int64_t> resolved_at;
        std::int64_t peak;
        std::int64_t streak;
    } cases[] = {
        {"first risk today, minor and open", kMoscowMidnight + 60, std::nullopt, 2, 1},
        {"serious, closed at 10:00 today", kMoscowMidnight - 5 * kDay, kMoscowMidnight + 10 * 3600, 3, 0},
        {"serious, closed at today's midnight", kMoscowMidnight - 5 * kDay, kMoscowMidnight, 3, 1},
        {"serious and open, seen 401 days ago", kNow - 401 * kDay, std::nullopt, 3, 365},
        {"serious and open, seen 399 days ago", kNow - 399 * kDay, std::nullopt, 3, 0},
    };
    for (const auto& c : cases) {
        // Each case needs the table to itself, since an earlier row would shift both the streak
        // and since.
        exec("DELETE FROM risks");
        risk("r", c.peak, c.resolved_at ? "resolved" : "open", c.first_seen, std::nullopt, c.resolved_at);
        auto stats = proposals::risk_stats(store(), kNow);
        ASSERT_TRUE(stats.ok()) << c.name;
        EXPECT_EQ(stats->streak, c.streak) << c.name;
        EXPECT_EQ(stats->since, c.first_seen) << c.name;
    }
}

TEST_F(RiskRegister, ClosedRisksCountByWhoClosedThem) {
    risk("auto", 1, "resolved", kNow - kDay, std::nullopt, kNow - 100, "auto");
    risk("accepted", 1, "accepted", kNow - kDay, std::nullopt, kNow - 50, "accepted");
    risk("reopened", 1, "open", kNow - kDay);
    // Points are summed from the log and not from the risks table. The 'old' event at second 1
    // lies outside the month, so the month has 5 and the total 35; "accepted" has no event and
    // adds nothing.
    exec("INSERT INTO risk_events (key, at, event, points) VALUES ('auto', " + std::to_string(kNow - 100) +
         ", 'resolved', 5), ('old', 1, 'done', 30)");
    auto stats = proposals::risk_stats(store(), kNow);
    ASSERT_TRUE(stats.ok());
    const auto& month = stats->periods[0];
    EXPECT_EQ(month.appeared, 3);
    EXPECT_EQ(month.mitigated, 2);
    // Accepting a risk counts as the user's own act, while one closed as "auto" adds to mitigated
    // only.
    EXPECT_EQ(month.by_me, 1);
    EXPECT_EQ(month.points, 5);
    EXPECT_EQ(stats->points, 35);
    // The risks were first seen exactly one day before kNow and still fall into the last slot, so
    // a slot includes its starting second.
    EXPECT_EQ(month.series.back().new_risks, 3);
    EXPECT_EQ(month.series.back().done, 2);
    // Recent risks are the closed ones, latest first: kNow - 50 comes before kNow - 100, and the
    // open "reopened" is left out.
    ASSERT_EQ(stats->recent.size(), 2u);
    EXPECT_EQ(stats->recent[0].key, "accepted");
    EXPECT_EQ(stats->recent[1].how, "auto");
}

}  // namespace
}  // namespace vrk::test
