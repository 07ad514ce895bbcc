// The calendar settings in the real window: a Dovecot mailbox connects its calendar on
// Radicale from «Календари» with the server address typed in, lists the calendar as
// shown and taking new meetings, brings a meeting put on the server afterwards in with
// «Синхронизировать сейчас» so that the calendar view shows it, and after «Отключить»,
// once confirmed, the server's meetings leave the calendar view again.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "core/calendar/caldav/dav_client.hpp"
#include "core/calendar/caldav/event_resources.hpp"
#include "core/calendar/ics/reply_ics.hpp"
#include "tests/caldav/dav_runs.hpp"
#include "tests/support/radicale.hpp"
#include "tests/window/local_hours.hpp"
#include "tests/window/mailbox_window.hpp"

namespace vrk {
namespace {

namespace caldav = calendar::caldav;

constexpr const char* kLogin = "anna@kordant-mail.test";
constexpr const char* kPassword = "пароль почты";
constexpr const char* kCalendarPassword = "abcd efgh ijkl mnop";
constexpr const char* kCalendar = "/anna@kordant-mail.test/work/";

std::string meeting(const std::string& uid, const std::string& summary, int hour) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:" + uid +
           "\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:" + calendar::ical_utc_stamp(test::today_at_local(hour)) +
           "\r\nDTEND:" + calendar::ical_utc_stamp(test::today_at_local(hour) + 3600) + "\r\nSUMMARY:" + summary +
           "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

TEST(CalendarSettingsWindow, ConnectsFromTheSectionSyncsOnRequestAndDisconnects) {
    // Radicale stores the password as typed; the program sends it without its blanks.
    std::string stored = kCalendarPassword;
    std::erase(stored, ' ');
    test::RadicaleServer calendars({{kLogin, stored}});
    auto made = caldav::dav_http_client(calendars.url(), kLogin, stored);
    ASSERT_TRUE(made.ok());
    const auto dav = *made;
    ASSERT_EQ(test::dav_status(dav, "MKCALENDAR", kCalendar,
                               "<?xml version=\"1.0\" encoding=\"utf-8\"?><C:mkcalendar xmlns:D=\"DAV:\" "
                               "xmlns:C=\"urn:ietf:params:xml:ns:caldav\"><D:set><D:prop><D:displayname>Работа"
                               "</D:displayname></D:prop></D:set></C:mkcalendar>"),
              201)
        << calendars.log();
    const auto put = [&](const std::string& uid, const std::string& summary, int hour) {
        const auto placed = test::run_dav(
            caldav::caldav_put_event(dav, std::string(kCalendar) + uid + ".ics", meeting(uid, summary, hour), ""));
        ASSERT_TRUE(placed.ok()) << calendars.log();
    };
    put("standup-1", "Планёрка", 10);

    test::MailboxWindow peers;
    ASSERT_EQ(peers.start(kLogin, kPassword, {}), "");
    auto& page = peers.window->page();
    page.resize_window(1400, 900);
    peers.connect(kLogin, kPassword, 1);
    const auto shots = test::test_output_folder("CalendarSettingsWindow");

    page.click(page.wait_for("nav.rail button[aria-label='Календарь']"));
    page.click(page.wait_for(".toolbar button", "Подключить календарь"));
    page.wait_for(".content[data-section='calendars']");
    const std::string card = std::string("article[aria-label='Календарь ") + kLogin + "']";
    page.type(page.wait_for(card + " input[type='password']"), kCalendarPassword);
    page.click(page.wait_for(card + " label.check", "Другой сервер CalDAV"));
    page.type(page.wait_for(card + " input[type='url']"), calendars.url());
    page.screenshot(shots / "connect-form.png");
    page.click(page.wait_for(card + " button[type='submit']", "Подключить календарь"));
    page.wait_for(card + " .head", "подключён · синхр.");
    // The server's one calendar is shown and takes new meetings.
    page.wait_for(card + " tbody tr", "Работа");
    EXPECT_EQ(page.property(page.wait_for(card + " tbody tr input[type='checkbox']"), "checked"), "true");
    EXPECT_EQ(page.property(page.wait_for(card + " tbody tr input[type='radio']"), "checked"), "true");
    page.screenshot(shots / "linked.png");

    put("supply-2", "Разбор поставок", 14);
    page.click(page.wait_for(card + " button", "Синхронизировать сейчас"));
    page.wait_for(card + " [role='status']", "Готово: событий с сервера — ");
    page.screenshot(shots / "synced.png");
    // Stored by the sync just asked for, before the calendar view could ask for one itself.
    const auto stored_now = peers.invoke("events_between", "{from: " + std::to_string(test::today_at_local(14)) +
                                                               ", to: " + std::to_string(test::today_at_local(15)) + ", accounts: null}");
    ASSERT_EQ(stored_now.size(), 1u) << stored_now.dump();
    EXPECT_EQ(stored_now[0]["event"]["summary"], "Разбор поставок");

    page.click(page.wait_for("[role='dialog'][aria-label='Настройки'] button[aria-label='Закрыть']"));
    // The boxes' rendered text is their time line; the titles are read from the page.
    page.wait_for(".calendar .event", "10:00–11:00");
    page.wait_for(".calendar .event", "14:00–15:00");
    const auto titles = page.execute("return [...document.querySelectorAll('.calendar .event b')].map((b) => b.textContent)");
    ASSERT_EQ(titles.size(), 2u) << titles.dump();
    EXPECT_EQ(titles[0].get<std::string>(), "Планёрка");
    EXPECT_EQ(titles[1].get<std::string>(), "Разбор поставок");
    page.screenshot(shots / "week.png");

    page.click(page.wait_for("nav button[aria-label='Настройки']"));
    page.click(page.wait_for("button[data-section='calendars']"));
    page.click(page.wait_for(card + " button", "Отключить"));
    page.wait_for(".dialog[role='dialog'] .message", std::string("Отключить календарь от ") + kLogin + "?");
    page.click(page.wait_for(".dialog[role='dialog'] button.danger", "Отключить"));
    page.wait_for(card + " button[type='submit']", "Подключить календарь");
    page.click(page.wait_for("[role='dialog'][aria-label='Настройки'] button[aria-label='Закрыть']"));
    page.wait_for(".toolbar button", "Подключить календарь");
    EXPECT_TRUE(page.wait_gone(".calendar .event"));
}

}  // namespace
}  // namespace vrk
