// The calendar in the real window: Dovecot holds a letter inviting the user to a meeting
// today at 11:00, the program syncs it, and «Календарь» shows the meeting in today's
// column of the week at 11:00; choosing it fills the panel with its details, and Delete,
// once confirmed, moves it to the trash. A meeting the user sent is changed with
// «Изменить»: a new time, saved, reaches the attendee through aiosmtpd as an update.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "core/text/base64.hpp"
#include "tests/support/smtp_server.hpp"
#include "tests/support/test_ca.hpp"
#include "tests/window/local_hours.hpp"
#include "tests/window/mailbox_window.hpp"

namespace vrk {
namespace {

constexpr const char* kLogin = "anna@kordant-mail.test";
constexpr const char* kPassword = "пароль календаря";

std::string mime_word(const std::string& text) { return "=?UTF-8?B?" + text::base64_encode(text) + "?="; }

// The same as an iCalendar UTC time.
std::string today_at(int hour) {
    const std::time_t at = test::today_at_local(hour);
    std::tm utc{};
    gmtime_r(&at, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

std::string invitation() {
    return "From: " + mime_word("Пётр Иванов") + " <petr@partner.example>\r\n"
           "To: anna@kordant-mail.test\r\nSubject: " + mime_word("Обзор поставок") + "\r\n"
           "Date: Thu, 05 Mar 2026 10:00:00 +0000\r\nMessage-ID: <calendar-1@partner.example>\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/alternative; boundary=\"b\"\r\n\r\n"
           "--b\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nПриглашаю.\r\n"
           "--b\r\nContent-Type: text/calendar; method=REQUEST; charset=utf-8\r\n\r\n"
           "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\nUID:supply-9@partner.example\r\n"
           "SEQUENCE:1\r\nDTSTART:" + today_at(11) + "\r\nDTEND:" + today_at(12) + "\r\nSUMMARY:Обзор поставок\r\n"
           "LOCATION:Переговорная 3\r\n"
           "ORGANIZER;CN=Пётр Иванов:mailto:petr@partner.example\r\n"
           "ATTENDEE;PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:anna@kordant-mail.test\r\n"
           "END:VEVENT\r\nEND:VCALENDAR\r\n--b--\r\n";
}

TEST(CalendarWindow, AnInvitedMeetingShowsInTheWeekWithItsDetailsAndIsRemovedWithDelete) {
    test::MailboxWindow peers;
    ASSERT_EQ(peers.start(kLogin, kPassword, {invitation()}), "");
    auto& page = peers.window->page();
    page.resize_window(1400, 900);
    peers.connect(kLogin, kPassword, 1);
    page.wait_for("[role='group'][aria-label='Приглашение']", "Обзор поставок");

    page.click(page.wait_for("nav.rail button[aria-label='Календарь']"));
    page.wait_for(".toolbar button[aria-pressed='true']", "Неделя");
    const auto box = page.wait_for(".calendar .event", "11:00–12:00 · Переговорная 3 · 1 уч. · Пётр Иванов");

    // Today's column of the seven, eleven o'clock four hours of 64 pixels below the grid's 07:00.
    const auto placed = page.execute(
        "const box = [...document.querySelectorAll('.calendar .event')].find((b) => b.textContent.includes('Обзор поставок'));"
        "const day = box.closest('.day');"
        "return { column: [...day.parentElement.querySelectorAll('.day')].indexOf(day), top: box?.style.top };");
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    EXPECT_EQ(placed["column"], (local.tm_wday + 6) % 7) << placed.dump();
    EXPECT_EQ(placed["top"], "256px") << placed.dump();

    page.click(box);
    const std::string panel = "aside[aria-label='Встреча']";
    page.wait_for(panel + " h2", "Обзор поставок");
    page.wait_for(panel + " header", "Ждёт ответа");
    page.wait_for(panel, "Организатор: Пётр Иванов");
    page.wait_for(panel + " [aria-label='Ваш ответ']", "Ответ уйдёт организатору письмом");
    page.wait_for(panel + " details summary", "Письмо-приглашение · Пётр Иванов");
    page.screenshot(test::test_output_folder("CalendarWindow") / "details.png");

    // Delete on the chosen meeting asks first; «Убрать» files it in the trash and empties the week.
    page.send_keys(box, "\xEE\x80\x97");  // the WebDriver Delete key, U+E017
    page.wait_for("[role='dialog'][aria-modal='true']", "Убрать «Обзор поставок» из календаря?");
    page.click(page.wait_for("[role='dialog'][aria-modal='true'] button", "Убрать"));
    page.wait_for(panel, "В этом периоде встреч нет.");
    EXPECT_TRUE(page.find_all(".calendar .event").empty());
    page.screenshot(test::test_output_folder("CalendarWindow") / "removed.png");
    const auto trash = peers.invoke("trash_list", "{}");
    ASSERT_EQ(trash.size(), 1u) << trash.dump();
    EXPECT_EQ(trash[0]["kind"], "event");
    EXPECT_EQ(trash[0]["title"], "Обзор поставок");
}

TEST(CalendarWindow, ASentMeetingMovedThroughChangeReachesTheAttendeeAsAnUpdate) {
    test::TempDir temp;
    test::TestCa ca(temp.path(), "Meeting CA", "meeting-ca");
    const auto cert = ca.issue_server("smtp", {"127.0.0.1"});
    const auto outbox = temp.path() / "outbox";
    std::filesystem::create_directories(outbox);
    test::SmtpServer smtp(cert, outbox, "tls", kLogin, kPassword);
    test::MailboxWindow peers;
    ASSERT_EQ(peers.start(kLogin, kPassword, {}, ca.ca_pem()), "");
    test::create_folder(*peers.imap, kLogin, kPassword, "Sent");
    auto& page = peers.window->page();
    page.resize_window(1400, 900);
    peers.connect(kLogin, kPassword, smtp.port());
    const auto received = [&](std::size_t count) {
        EXPECT_TRUE(page.wait_until([&] { return test::received_letters(outbox).size() >= count; }));
        return test::received_letters(outbox);
    };

    const std::string start = std::to_string(test::today_at_local(11));
    peers.invoke("create_invite", "{accountId: null, title: 'Планёрка', start: " + start + ", end: " + start +
                                      " + 3600, location: 'Переговорная 2', description: '', "
                                      "attendees: ['ivan@partner.example'], send: true}");
    ASSERT_EQ(received(1).size(), 1u);

    page.click(page.wait_for("nav.rail button[aria-label='Календарь']"));
    page.click(page.wait_for(".calendar .event", "11:00–12:00 · Переговорная 2"));
    const std::string panel = "aside[aria-label='Встреча']";
    page.wait_for(panel, "Вы организатор");
    page.click(page.wait_for(panel + " button", "Изменить"));
    const std::string editor = "form[aria-label='Изменить встречу']";
    // The form stays disabled until the meeting and its files are read.
    ASSERT_TRUE(page.wait_until([&] {
        return !page.execute("return document.querySelector(\"" + editor + " fieldset\").disabled").get<bool>();
    })) << page.execute("return document.querySelector(\"" + editor + "\").innerText").dump();
    const auto time = page.wait_for(editor + " .time-field input");
    ASSERT_TRUE(page.wait_until([&] { return page.property(time, "value") == "11:00"; })) << page.property(time, "value");
    // Typed over the selected text, as a user does: clearing the field first would blur it, and
    // the field puts its last time back into an emptied field a moment after a blur.
    page.execute("const f = document.querySelector(\"" + editor + " .time-field input\"); f.focus(); f.select();");
    page.send_keys(time, "15:00\xEE\x80\x84");  // then the WebDriver Tab key, U+E004: Enter would take the open list's pick
    ASSERT_TRUE(page.wait_until([&] { return page.property(time, "value") == "15:00"; }));
    page.click(page.wait_for(editor + " button[type='submit']", "Сохранить"));
    EXPECT_TRUE(page.wait_gone(editor));
    page.wait_for(".calendar .event", "15:00–16:00 · Переговорная 2");
    page.screenshot(test::test_output_folder("CalendarWindow") / "changed.png");

    const auto got = received(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1]["to"], json::Value::parse(R"(["ivan@partner.example"])"));
    const std::string update = test::unquoted(got[1]["data"].get<std::string>());
    for (const std::string part : {std::string("METHOD:REQUEST"), std::string("SEQUENCE:1"), "DTSTART:" + today_at(15)})
        EXPECT_NE(update.find(part), std::string::npos) << part << "\n" << update;
}

}  // namespace
}  // namespace vrk
