// An invitation answered in the real window: Dovecot holds a letter with a meeting
// request, the program syncs it and shows the meeting card with the other meeting of
// that hour; "Пойду" goes to the organiser through aiosmtpd as a REPLY with
// PARTSTAT=ACCEPTED, and the card says so.
#include <gtest/gtest.h>

#include <memory>

#include "core/text/base64.hpp"
#include "tests/support/smtp_server.hpp"
#include "tests/support/test_ca.hpp"
#include "tests/window/mailbox_window.hpp"

namespace vrk {
namespace {

constexpr const char* kLogin = "anna@kordant-mail.test";
constexpr const char* kPassword = "пароль ответа";

// Makes one RFC 2047 encoded word, which keeps the header ASCII. The text is not split, so it must
// stay short: the standard allows 75 characters per word, and "Бюджет на квартал" is 32 bytes, 44
// in base64, 56 with the 12 characters around it.
std::string mime_word(const std::string& text) { return "=?UTF-8?B?" + text::base64_encode(text) + "?="; }

// A letter with a meeting request; `when` is its Date header.
std::string invitation(const std::string& id, const std::string& when, const std::string& uid, const std::string& summary,
                       const std::string& start, const std::string& end) {
    // The summary is the subject too, so the two letters stay apart.
    return "From: " + mime_word("Пётр Иванов") + " <petr@partner.example>\r\n"
           "To: anna@kordant-mail.test\r\nSubject: " + mime_word(summary) + "\r\n"
           "Date: " + when + "\r\nMessage-ID: <" + id + ">\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/alternative; boundary=\"b\"\r\n\r\n"
           "--b\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nПриглашаю.\r\n"
           "--b\r\nContent-Type: text/calendar; method=REQUEST; charset=utf-8\r\n\r\n"
           "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\nUID:" + uid + "\r\n"
           "SEQUENCE:1\r\nDTSTART:" + start + "\r\nDTEND:" + end + "\r\nSUMMARY:" + summary + "\r\n"
           "ORGANIZER;CN=Пётр Иванов:mailto:petr@partner.example\r\n"
           "ATTENDEE;PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:anna@kordant-mail.test\r\n"
           "END:VEVENT\r\nEND:VCALENDAR\r\n--b--\r\n";
}

// The meeting runs 09:00 to 10:00 UTC and the other 09:30 to 10:30, so they share half an hour.
// This letter is dated a day later than the other, and the test expects its card without clicking
// any letter.
const std::string kInvitation = invitation("invite-1@partner.example", "Thu, 05 Mar 2026 10:00:00 +0000",
                                           "budget-7@partner.example", "Бюджет на квартал", "20270115T090000Z",
                                           "20270115T100000Z");
// An older invitation to a meeting of the same hour.
const std::string kOverlapping = invitation("invite-0@partner.example", "Wed, 04 Mar 2026 10:00:00 +0000",
                                            "supply-3@partner.example", "Обзор поставок", "20270115T093000Z",
                                            "20270115T103000Z");

// Member order matters: temp comes first because outbox is built from its path, and being
// destroyed last it keeps the folder in place until the window and the SMTP server are gone.
class InvitationWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        smtp_ca = std::make_unique<test::TestCa>(temp.path(), "Answer CA", "answer-ca");
        std::filesystem::create_directories(outbox);
        smtp = std::make_unique<test::SmtpServer>(smtp_ca->issue_server("smtp", {"127.0.0.1"}), outbox, "tls", kLogin,
                                                  kPassword);
    }

    // Usable only after peers.start has succeeded, since it dereferences the window; the test
    // therefore asserts on start first.
    test::WebDriverSession& page() { return peers.window->page(); }

    test::TempDir temp;
    std::filesystem::path outbox = temp.path() / "outbox";
    std::unique_ptr<test::TestCa> smtp_ca;
    std::unique_ptr<test::SmtpServer> smtp;
    test::MailboxWindow peers;
};

TEST_F(InvitationWindow, GoingToTheMeetingSendsTheOrganiserAnAcceptance) {
    // The window is handed the CA that issued the SMTP server's certificate, so the TLS connection
    // for the answer can be verified.
    ASSERT_EQ(peers.start(kLogin, kPassword, {kOverlapping, kInvitation}, smtp_ca->ca_pem()), "");
    auto& page = this->page();
    peers.connect(kLogin, kPassword, smtp->port());

    page.wait_for("[role='group'][aria-label='Приглашение']", "Бюджет на квартал");
    page.wait_for("[role='group'][aria-label='Приглашение']", "Ответ уйдёт организатору письмом");
    // The expected text stops at the opening parenthesis, leaving the details of the other meeting
    // after it unchecked.
    page.wait_for("[role='group'][aria-label='Приглашение'] .overlap", "Пересекается: Обзор поставок (");
    page.click(page.wait_for("[aria-label='Ваш ответ'] button", "Пойду"));
    // The group's label changes with the answer, and the selector matches it exactly, so the
    // earlier selector would no longer find this card.
    page.wait_for("[role='group'][aria-label='Приглашение · Вы пойдёте']", "Ответ отправлен организатору");
    page.screenshot(test::test_output_folder("InvitationWindow") / "accepted.png");

    ASSERT_TRUE(page.wait_until([&] { return !test::received_letters(outbox).empty(); }));
    const auto letters = test::received_letters(outbox);
    // Both invitations name the same organiser, so the count is what shows that the overlapping
    // one was not answered too and that nothing was sent twice.
    ASSERT_EQ(letters.size(), 1u);
    EXPECT_EQ(letters[0]["to"].dump(), R"(["petr@partner.example"])");
    std::string data = letters[0]["data"].get<std::string>();
    // Undoes as much of quoted-printable as the searches below need: "PARTSTAT=3DACCEP=\r\nTED"
    // becomes "PARTSTAT=ACCEPTED". Soft line breaks go first, because decoding "=3D" at the end of
    // a line would otherwise produce a false one. Each pass shortens the text, so both loops end.
    for (std::size_t at; (at = data.find("=\r\n")) != std::string::npos;) data.erase(at, 3);
    for (std::size_t at; (at = data.find("=3D")) != std::string::npos;) data.replace(at, 3, "=");
    EXPECT_NE(data.find("text/calendar; method=REPLY"), std::string::npos) << data;
    EXPECT_NE(data.find("ATTENDEE;PARTSTAT=ACCEPTED"), std::string::npos) << data;
    // The UID ties the reply to this meeting; the overlapping one has a different UID.
    EXPECT_NE(data.find("UID:budget-7@partner.example"), std::string::npos) << data;

    // The answer stays with the meeting.
    const auto events = peers.invoke("events_between", "{from: 1800003600, to: 1800007200, accounts: null}");
    // The range is 09:00 to 10:00 UTC on 15 January 2027. The second meeting counts although it
    // ends at 10:30, and the checks below expect the earlier start first.
    ASSERT_EQ(events.size(), 2u) << events.dump();
    EXPECT_EQ(events[0]["event"]["uid"], "budget-7@partner.example");
    EXPECT_EQ(events[0]["response"], "accepted");
    // The overlapping meeting must stay unanswered: the acceptance belongs to one meeting, not to
    // the hour or the organiser.
    EXPECT_EQ(events[1]["response"], "");
}

}  // namespace
}  // namespace vrk
