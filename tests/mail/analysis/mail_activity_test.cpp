// Mail activity of the briefing and the user's date form: days at UTC+3, which
// folders count, who passes for a person among the week's senders, and the
// account filter's quoting.
#include <gtest/gtest.h>

#include "core/mail/analysis/mail_activity.hpp"
#include "tests/mail/mail_store_fixture.hpp"

using namespace vrk;
using mail::DayCount;

namespace {

// Checks day counts, senders and dates against a fixed clock, so no result depends on when the
// tests run. The fixture seeds letters into its own store and activity() asks for the result at
// kNow. Day counts follow the requested number of days and start at midnight UTC+3, while senders
// come from the last week whatever that number is. Both halves of the result are checked
// separately for that reason.
constexpr std::int64_t kDay = 86'400;
constexpr std::int64_t kNow = 1'700'000'000;         // 15.11.2023 01:13:20 at UTC+3
constexpr std::int64_t kTodayStart = 1'699'995'600;  // 15.11.2023 00:00 at UTC+3

TEST(FormatDate, WritesTheDayAtUtcPlus3) {
    struct Case {
        std::int64_t instant;
        const char* text;
    };
    // 75,600 seconds plus three hours is 86,400, the first second of the next day. -10,801 plus
    // 10,800 is -1, which must round down to 1969. The last second of year 9999 is still written;
    // later instants and both extremes of the type give an empty string.
    const Case cases[] = {
        {0, "01.01.1970"},       {75'599, "01.01.1970"}, {75'600, "02.01.1970"},
        {-10'801, "31.12.1969"}, {kNow, "15.11.2023"},   {253'402'289'999, "31.12.9999"},
        {253'402'290'000, ""},   {INT64_MAX, ""},        {INT64_MIN, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(mail::format_ddmmyyyy(c.instant), c.text) << c.instant;
}

class MailActivity : public ::testing::Test {
protected:
    // An empty account list means all accounts. The result type needs its mail:: prefix because
    // the fixture has the same name.
    mail::MailActivity activity(std::uint64_t days, const std::vector<std::string>& accounts = {}) {
        auto found = mail::mail_activity(mail_.store(), days, accounts, kNow);
        EXPECT_TRUE(found.ok()) << found.error().text();
        return found.ok() ? *found : mail::MailActivity{};
    }
    // Adds the same letter count times, so the count becomes the sender's total.
    void letters(int count, test::SeedLetter letter) {
        for (int i = 0; i < count; ++i) mail_.add(letter);
    }

    test::MailStore mail_;
};

TEST_F(MailActivity, CountsInboxAndSentLettersPerDayAtUtcPlus3) {
    mail_.add({.date = kTodayStart});      // 21:00 UTC: already today
    mail_.add({.date = kTodayStart - 1});  // 20:59:59 UTC: yesterday
    mail_.add({.role = "sent", .date = kTodayStart + 100});
    mail_.add({.date = kNow + 2 * kDay});             // dated in the future
    mail_.add({.date = kTodayStart - 2 * kDay - 1});  // before the window
    for (const char* role : {"archive", "junk", "trash", "shared:box@corp.ru"}) mail_.add({.role = role, .date = kNow});

    // Three days are today and the two before it, oldest first, and a day without letters still
    // has its row. The letter dated in the future is not added to today.
    EXPECT_EQ(activity(3).days,
              (std::vector<DayCount>{{kTodayStart - 2 * kDay, 0, 0}, {kTodayStart - kDay, 1, 0}, {kTodayStart, 1, 1}}));
    const auto fortnight = activity(14).days;
    ASSERT_EQ(fortnight.size(), 14u);
    EXPECT_EQ(fortnight.back().day_start, kTodayStart);
    EXPECT_EQ(fortnight.front().day_start, kTodayStart - 13 * kDay);

    // Asking for no days empties only the day list; the senders are still found.
    const auto none = activity(0);
    EXPECT_TRUE(none.days.empty());
    EXPECT_EQ(none.senders.size(), 1u);

    // One day over the maximum is an error, not a silently shortened window.
    auto too_long = mail::mail_activity(mail_.store(), mail::kMaxActivityDays + 1, {}, kNow);
    EXPECT_FALSE(too_long.ok());
}

TEST_F(MailActivity, TopSendersArePeopleOfTheLastWeek) {
    const std::int64_t recent = kNow - 3600;
    // The six people have different totals, so their order is fixed and the sixth, with one
    // letter, falls off the list of five. Boris's address comes back in lower case, and a sender
    // without a name is shown by address.
    letters(6, {.from_name = "Анна", .from_addr = "anna@x.ru", .date = recent});
    letters(5, {.from_name = "Борис", .from_addr = "Boris@X.ru", .date = recent});
    letters(4, {.from_name = "", .from_addr = "vera@x.ru", .date = recent});
    letters(3, {.from_name = "Галина", .from_addr = "galina@x.ru", .date = recent});
    letters(2, {.from_name = "Дмитрий", .from_addr = "dima@x.ru", .date = recent});
    letters(1, {.from_name = "Евгений", .from_addr = "evg@x.ru", .date = recent});
    // Robots by address, by name and by bulk-sender word; letters of last month;
    // the user's own sent letters.
    letters(10, {.from_name = "Робот", .from_addr = "NoReply@x.ru", .date = recent});
    // Each robot wrote more than Анна's 6 letters, so one that got through would stand at the top.
    letters(9, {.from_name = "Оповещения", .from_addr = "alerts@NOTIFY.x.ru", .date = recent});
    letters(8, {.from_name = "JIRA Cloud", .from_addr = "cloud@atlassian.x", .date = recent});
    letters(8, {.from_name = "Рабочий Календарь", .from_addr = "cal@corp.ru", .date = recent});
    letters(7, {.from_name = "", .from_addr = "info@shop.ru", .date = recent});
    // Eight days old: outside the week although activity(14) below asks for fourteen days.
    letters(20, {.from_name = "Старый", .from_addr = "old@x.ru", .date = kNow - 8 * kDay});
    letters(12, {.role = "sent", .from_name = "Я", .from_addr = "me@x.ru", .date = recent});

    EXPECT_EQ(activity(14).senders, (std::vector<mail::SenderCount>{{"Анна", "anna@x.ru", 6},
                                                                    {"Борис", "boris@x.ru", 5},
                                                                    {"vera@x.ru", "vera@x.ru", 4},
                                                                    {"Галина", "galina@x.ru", 3},
                                                                    {"Дмитрий", "dima@x.ru", 2}}));
}

// The busiest fifteen addresses are taken before robots are removed. Twelve shops with 10 letters
// each fill twelve places, which leaves three for the five people. Those are tied at 2 letters, so
// only the number is checked, not who they are.
TEST_F(MailActivity, RobotsAmongTheBusiestFifteenCrowdPeopleOut) {
    const std::int64_t recent = kNow - 3600;
    for (int i = 0; i < 12; ++i) letters(10, {.from_addr = "info@shop" + std::to_string(i) + ".ru", .date = recent});
    for (int i = 0; i < 5; ++i)
        letters(2, {.from_name = "Человек " + std::to_string(i),
                    .from_addr = "p" + std::to_string(i) + "@x.ru",
                    .date = recent});
    EXPECT_EQ(activity(1).senders.size(), 3u);
}

// Ids are matched as plain strings: one with an apostrophe finds its own letter, and one that
// looks like SQL finds none. Two ids add their counts together, as does an empty list.
TEST_F(MailActivity, AccountFilterQuotesTheIds) {
    mail_.add({.account = "o'brien", .date = kNow});
    mail_.add({.account = "a1", .date = kNow});
    EXPECT_EQ(activity(1, {"o'brien"}).days, (std::vector<DayCount>{{kTodayStart, 1, 0}}));
    EXPECT_EQ(activity(1, {"a1", "o'brien"}).days, (std::vector<DayCount>{{kTodayStart, 2, 0}}));
    EXPECT_EQ(activity(1, {"') OR 1=1 --"}).days, (std::vector<DayCount>{{kTodayStart, 0, 0}}));
    EXPECT_EQ(activity(1).days, (std::vector<DayCount>{{kTodayStart, 2, 0}}));
    EXPECT_EQ(activity(1, {"o'brien"}).senders.size(), 1u);
}

}  // namespace
