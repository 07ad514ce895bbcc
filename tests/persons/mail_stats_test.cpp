// A person's correspondence figures on a store with letters, at a fixed
// "now": Moscow-calendar months, which letters count each way, reply times
// around the two-week limit, and the meetings, tasks, proposals and alerts
// that name the person.
#include <gtest/gtest.h>

#include "core/persons/mail_stats.hpp"
#include "tests/persons/persons_store.hpp"

namespace vrk::test {
namespace {

constexpr std::int64_t kNow = 1'773'576'000;          // 2026-03-15 12:00 UTC
constexpr std::int64_t kJan31Late = 1'769'893'140;    // 20:59 UTC, 23:59 in Moscow
constexpr std::int64_t kJan31Later = 1'769'902'200;   // 23:30 UTC, already 1 February in Moscow
constexpr std::int64_t kLastYear = 1'738'368'000;     // February 2025, before the chart
constexpr std::int64_t kTwoWeeks = 1'209'600;

class MailStats : public PersonsStore {
protected:
    persons::PersonMailStats stats(const std::vector<std::string>& emails, const std::string& name,
                                   const std::vector<std::string>& accounts) {
        auto figures = persons::person_mail_stats(store(), emails, name, accounts, kNow);
        EXPECT_TRUE(figures.ok()) << figures.error().text();
        return figures.ok() ? *figures : persons::PersonMailStats{};
    }
};

TEST_F(MailStats, LettersByMoscowMonthAndDirection) {
    const auto first = add({.from_addr = "ann@x.ru", .date = kJan31Late});
    add({.from_addr = "ann@x.ru", .date = kJan31Later});
    add({.from_addr = "ann@x.ru", .date = kLastYear});
    add({.role = "sent", .from_addr = "a1@corp.ru", .to = "joann@x.ru", .date = kLastYear + 10});  // "ann" within
    add({.role = "archive", .from_addr = "ann@x.ru", .date = kJan31Late});                         // no such folder counts
    add({.role = "sent", .from_addr = "a1@corp.ru", .to = "boss@x.ru", .cc = "ann@x.ru", .date = kJan31Late});
    add({.account = "a2", .from_addr = "ann@x.ru", .date = kJan31Late});
    add_alert(first, "open", "{}");
    add_alert(first, "resolved", "{}");
    exec("INSERT INTO events (account_id, uid, data, start, end_at, status) VALUES "
         "('a1', 'e1', 'встреча: анна лесная', 0, 0, 'confirmed'), ('a1', 'e2', 'ATTENDEE:ANN@X.RU', 0, 0, 'tentative'),"
         "('a1', 'e3', 'анна лесная', 0, 0, 'cancelled');"
         "INSERT INTO tasks (kind, title, who, who_email, status, created_at) VALUES "
         "('todo', 'a', 'анна', '', 'open', 1), ('todo', 'b', '', 'ann@x.ru', 'open', 1), "
         "('todo', 'c', 'анна', '', 'done', 1), ('todo', 'd', 'пётр', '', 'open', 1);"
         "INSERT INTO proposals (fingerprint, account_id, kind, quote, title, start, who, created_at) VALUES "
         "('f1', 'a1', 'request', '', 'p', 0, 'анна', 1)");

    const auto s = stats({"Ann@X.ru"}, "Анна Лесная", {"a1"});
    ASSERT_EQ(s.months.size(), 12u);
    EXPECT_EQ(s.months.front(), (persons::MonthCount{1'743'454'800, 0, 0}));  // 1 April 2025, 00:00 in Moscow
    EXPECT_EQ(s.months.back(), (persons::MonthCount{1'772'312'400, 0, 0}));   // 1 March 2026
    EXPECT_EQ(s.months[9][1], 1);   // January
    EXPECT_EQ(s.months[10][1], 1);  // February
    EXPECT_EQ(s.received, 3);
    EXPECT_EQ(s.sent, 1);
    EXPECT_EQ(s.last_from, kJan31Later);
    EXPECT_EQ(s.last_to, kLastYear + 10);
    EXPECT_EQ(s.my_reply_secs, 10);
    EXPECT_EQ(s.their_reply_secs, 0);
    EXPECT_EQ(s.meetings, 2);
    EXPECT_EQ(s.open_tasks, 2);
    EXPECT_EQ(s.open_proposals, 1);
    EXPECT_EQ(s.alerts, 1);

    // Every mailbox when none is chosen.
    EXPECT_EQ(stats({"ann@x.ru"}, "Анна Лесная", {}).received, 4);
    // A blank name finds nothing by name: only the address counts.
    const auto blank = stats({"ann@x.ru"}, "  ", {"a1"});
    EXPECT_EQ(blank.open_tasks, 1);
    EXPECT_EQ(blank.open_proposals, 0);
    EXPECT_EQ(blank.meetings, 1);
    // No address: nothing is read.
    EXPECT_EQ(stats({}, "Анна Лесная", {}), persons::PersonMailStats{});
}

TEST_F(MailStats, RepliesWithinTwoWeeks) {
    const std::int64_t t = kLastYear;
    const auto mine = [&](std::int64_t at) { add({.role = "sent", .from_addr = "a1@corp.ru", .to = "o'neil@x.ru", .date = at}); };
    const auto theirs = [&](std::int64_t at) { add({.from_addr = "o'neil@x.ru", .date = at}); };
    mine(t);
    theirs(t + kTwoWeeks);                      // two weeks: a new conversation
    mine(t + 2 * kTwoWeeks - 1);                // a second less: the user's reply
    theirs(t + 2 * kTwoWeeks);                  // her reply a second later
    theirs(t + 2 * kTwoWeeks + 5);              // the same side again: nothing
    mine(t + 2 * kTwoWeeks + 9);                // pairs with her latest letter only
    const auto s = stats({"o'neil@x.ru"}, "", {});
    EXPECT_EQ(s.received, 3);
    EXPECT_EQ(s.sent, 3);
    EXPECT_EQ(s.my_reply_secs, (kTwoWeeks - 1 + 4) / 2);
    EXPECT_EQ(s.their_reply_secs, 1);
}

}  // namespace
}  // namespace vrk::test
