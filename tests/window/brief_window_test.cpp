// «Сегодня» in the real window: with a mailbox synced from Dovecot and a task due today
// saved through the page, the day briefing lists the task among the week's deadlines and
// counts the letter in the mail of two weeks, and the day's bar drills into the inbox.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <string>

#include "core/time/local_day.hpp"
#include "core/time/unix_time.hpp"
#include "tests/window/mailbox_window.hpp"

namespace vrk {
namespace {

constexpr const char* kLogin = "anna@kordant-mail.test";
constexpr const char* kPassword = "пароль дня";
constexpr std::int32_t kMoscow = 10'800;

// The Date header of a letter sent at that moment.
std::string mail_date(std::int64_t unix_seconds) {
    const std::time_t t = unix_seconds;
    std::tm utc{};
    gmtime_r(&t, &utc);
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDays[utc.tm_wday], utc.tm_mday,
                  kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

TEST(BriefWindow, TodaysTaskAndLetterShowAndTheDayDrillsIntoTheInbox) {
    const std::int64_t now = time::unix_seconds_now();
    const std::string letter = test::letter_of({.message_id = "plan-1@kordant-mail.test",
                                                .subject = "План на квартал",
                                                .body = "Посмотрите, пожалуйста, план.",
                                                .date = mail_date(now - 60),
                                                .from = "Игорь Белов <belov@remont.test>"});
    test::MailboxWindow peers;
    ASSERT_EQ(peers.start(kLogin, kPassword, {letter}), "");
    auto& page = peers.window->page();
    peers.connect(kLogin, kPassword, 1);
    page.wait_for(".reader h2", "План на квартал");

    // Due later today in Moscow, whatever the hour the test runs at.
    const std::int64_t day_end = time::local_day_start(time::local_day(now, kMoscow) + 1, kMoscow) - 1;
    const std::int64_t due = std::min(now + 3'600, day_end);
    const auto task = peers.invoke("save_task", "{id: null, kind: 'todo', title: 'Согласовать план', due: " +
                                                    std::to_string(due) +
                                                    ", who: '', remindAt: null, whoEmail: '', remindMe: false, "
                                                    "remindThem: false, source: null, messageId: null, quote: ''}");
    ASSERT_TRUE(task.is_number_integer()) << task.dump();

    page.click(page.wait_for("nav.rail button[aria-label='Сегодня']"));
    const std::string brief = "section[aria-label='Сегодня']";
    page.wait_for(brief + " [data-task='" + std::to_string(task.get<std::int64_t>()) + "']", "Согласовать план");
    page.wait_for(brief + " section[aria-label='Сроки на неделю'] h4", "На неделе · 1");
    page.wait_for(brief + " section[aria-label='Почта за 2 недели']", "пришло 1 за 7 дней");
    page.wait_for(brief + " section[aria-label='Неделя вперёд']", "Согласовать план");
    EXPECT_TRUE(page.wait_gone(".splash"));
    page.screenshot(test::test_output_folder("BriefWindow") / "brief.png");

    page.click(page.wait_for(brief + " .day:last-child"));
    page.wait_for(".chip", "Из «Сегодня»");
    EXPECT_TRUE(page.wait_until([&] {
        return page.execute("return [...document.querySelectorAll('.mail-list .row')].some((r) => "
                            "r.textContent.includes('План на квартал'))")
            .get<bool>();
    }));
    EXPECT_FALSE(page.find(brief).has_value());
}

}  // namespace
}  // namespace vrk
