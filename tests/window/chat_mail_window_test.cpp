// The mail views meeting the organisation's chats in the real window: a Dovecot
// mailbox whose chats are connected through the fake organisation service (its
// mailbox check takes the Dovecot password) to the fake homeserver. A reply's
// chat copy reaches the colleague's new one-to-one chat as the reply's own text,
// a letter shared from the reader lands in that chat as a mail card, and a
// meeting link in a letter joins the meeting's room and opens the chats section.
#include <gtest/gtest.h>

#include <memory>

#include "core/text/percent_encoding.hpp"
#include "tests/support/fake_homeserver.hpp"
#include "tests/support/fake_org_service.hpp"
#include "tests/support/scripted_https.hpp"
#include "tests/support/smtp_server.hpp"
#include "tests/support/test_ca.hpp"
#include "tests/window/mailbox_window.hpp"

namespace vrk {
namespace {

constexpr const char* kLogin = "anna@kordant-mail.test";
constexpr const char* kPassword = "пароль отправки";
constexpr const char* kColleague = "igor@kordant-mail.test";
constexpr const char* kMeetingLink = "https://meet.kordant-mail.test/meet/abcdef";

class ChatMailWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ca = std::make_unique<test::TestCa>(temp.path(), "Chat Mail CA", "chat-mail-ca");
        std::filesystem::create_directories(outbox);
        smtp = std::make_unique<test::SmtpServer>(ca->issue_server("smtp", {"127.0.0.1"}), outbox, "tls", kLogin, kPassword);
        org = std::make_unique<test::ScriptedHttps>(ca->issue_server("org", {"127.0.0.1"}));
        test::FakeOrganisation organisation;
        organisation.homeserver = homeserver.url();
        organisation.server_name = homeserver.server_name();
        organisation.internal_domains = {"kordant-mail.test"};
        organisation.mailbox_password = kPassword;
        // The homeserver's first token goes to the first login, the program's.
        organisation.chat_access_token = "tok_1";
        service = std::make_unique<test::FakeOrgService>(*org, organisation);
        me = service->user_id_of(kLogin);
        colleague = homeserver.add_user("igor=kordant-mail.test", "Игорь Белов");
        homeserver.accept_jwt("jwt-for-" + std::string(kLogin), me);
    }

    void start() {
        const auto estimate = test::letter_of({.message_id = "smeta-1@kordant-mail.test", .subject = "Смета на ремонт",
                                               .body = "Добрый день.\r\n\r\nСмета во вложении, посмотрите до пятницы.",
                                               .date = "Fri, 06 Mar 2026 10:00:00 +0000",
                                               .from = "Игорь Белов <igor@kordant-mail.test>"});
        const auto meeting = test::letter_of({.message_id = "meet-1@kordant-mail.test", .subject = "Созвон по смете",
                                              .body = std::string("Подключайтесь: ") + kMeetingLink,
                                              .from = "Игорь Белов <igor@kordant-mail.test>"});
        ASSERT_EQ(peers.start(kLogin, kPassword, {estimate, meeting}, ca->ca_pem()), "");
        peers.connect(kLogin, kPassword, smtp->port());
        page().wait_for(".reader h2", "Смета на ремонт");

        // The chats are connected as the settings connect them: the service chosen, every mailbox signed in.
        peers.invoke("chat_set_service", "{service: '" + org->origin() + "'}");
        ASSERT_TRUE(page().wait_until([&] {
            const auto states = peers.invoke("chat_status", "{}");
            return states.size() == 1 && states[0]["state"] == "online";
        })) << peers.invoke("chat_status", "{}").dump();
        ASSERT_TRUE(homeserver.token_valid("tok_1"));
        // The page hears of it too: the rail's chats entry is no longer dimmed.
        page().wait_for("nav [data-nav][aria-label='Звонки и чаты']:not(.dim)");
    }

    // Presses the element by script: a toast that drops in must not take the click.
    void press(const std::string& css, const std::string& text = {}) {
        page().wait_for(css, text);
        page().execute("const all = [...document.querySelectorAll(arguments[0])];"
                       "(all.find((e) => !arguments[1] || e.textContent.includes(arguments[1])) ?? all[0]).click();",
                       json::Value::array({css, text}));
    }

    test::WebDriverSession& page() { return peers.window->page(); }

    // The events of `room` of that type sent by the program's user.
    std::vector<nlohmann::json> sent_by_me(const std::string& room, const std::string& type = "m.room.message") {
        std::vector<nlohmann::json> out;
        for (const auto& event : homeserver.timeline(room))
            if (event.value("sender", "") == me && event.value("type", "") == type) out.push_back(event);
        return out;
    }

    // The room the program's user sent a message into, found by the message's text.
    std::string room_with(const std::string& text) {
        for (const auto& request : homeserver.requests()) {
            const auto at = request.target.find("/rooms/");
            if (request.method != "PUT" || request.user_id != me || at == std::string::npos ||
                request.body.find(nlohmann::json(text).dump()) == std::string::npos)
                continue;
            const auto from = at + 7;
            return text::percent_decode(request.target.substr(from, request.target.find('/', from) - from));
        }
        return {};
    }

    test::TempDir temp;
    std::filesystem::path outbox = temp.path() / "outbox";
    std::unique_ptr<test::TestCa> ca;
    std::unique_ptr<test::SmtpServer> smtp;
    std::unique_ptr<test::ScriptedHttps> org;
    std::unique_ptr<test::FakeOrgService> service;
    test::FakeHomeserver homeserver;
    std::string me;
    std::string colleague;
    test::MailboxWindow peers;
};

TEST_F(ChatMailWindow, ChatCopySharedLetterAndMeetingLinkReachTheChats) {
    start();
    auto& page = this->page();
    const auto shots = test::test_output_folder("ChatMailWindow");

    // The reply's chat copy: the colleague, inside the organisation, is chosen by himself.
    press(".reader button[title='Ответить (R)']");
    page.wait_for("[role='dialog'][aria-label='Ответ'] textarea[aria-label='Текст письма']");
    page.execute("const t = document.querySelector(\"[aria-label='Ответ'] textarea\"); t.focus(); t.setSelectionRange(0, 0);"
                 "document.execCommand('insertText', false, 'Игорь, спасибо — смету посмотрю до пятницы.');");
    press("[aria-label='Ответ'] button", "В чат");
    page.wait_for("[aria-label='Также в мессенджер'] .chip", "Ворна · Игорь Белов");
    page.screenshot(shots / "chat-copy.png");
    press(".composer button.send");
    page.wait_for(".toast", "Письмо отправлено · также: Ворна · Игорь Белов");

    const std::string reply = "Игорь, спасибо — смету посмотрю до пятницы.";
    const auto direct = room_with(reply);
    ASSERT_FALSE(direct.empty()) << "no message with the reply's text reached the homeserver";
    const auto copies = sent_by_me(direct);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0]["content"]["body"], reply);
    const auto invited = homeserver.state(direct, "m.room.member", colleague);
    ASSERT_TRUE(invited.has_value());
    EXPECT_EQ((*invited)["membership"], "invite");

    // The letter shared from the reader: the card goes into the chosen chat with the note.
    press(".reader button[title='Обсудить в чате — отправить письмо в чат']");
    press("[aria-label='Обсудить в чате'] .pick");
    page.type(page.wait_for("[aria-label='Обсудить в чате'] textarea"), "Посмотрите смету");
    page.screenshot(shots / "share.png");
    press("[aria-label='Обсудить в чате'] button", "Отправить");
    page.wait_for(".toast", "Письмо отправлено в чат");
    ASSERT_TRUE(page.wait_until([&] { return sent_by_me(direct).size() == 2; }));
    const auto card = sent_by_me(direct).back()["content"];
    EXPECT_EQ(card["body"], "Посмотрите смету\n\n📧 Письмо «Смета на ремонт» — Игорь Белов") << card.dump();
    EXPECT_EQ(card["com.vorna.mail"]["subject"], "Смета на ремонт");
    EXPECT_EQ(card["com.vorna.mail"]["from"], "Игорь Белов");
    EXPECT_NE(card["com.vorna.mail"]["messageId"].get<std::string>().find("smeta-1@kordant-mail.test"), std::string::npos);
    EXPECT_EQ(card["com.vorna.mail"]["snippet"], "Добрый день. Смета во вложении, посмотрите до пятницы.");

    // The meeting link: the service names the meeting's room, the program joins it and opens the chats.
    const auto meeting = homeserver.create_room(colleague, {{"name", "Созвон по смете"}});
    homeserver.invite(meeting, colleague, me);
    // The service invites the user when the meeting is made; the link is clicked later.
    ASSERT_TRUE(page.wait_until([&] { return peers.invoke("chat_rooms", "{}").dump().find(meeting) != std::string::npos; }));
    service->fail("meetings/by-link",
                  {200, {{"Content-Type", "application/json"}}, {nlohmann::json{{"room_id", meeting}}.dump()}});
    page.execute("[...document.querySelectorAll('.mail-list .row')].find((r) => "
                 "r.querySelector('.subject')?.textContent === 'Созвон по смете').click()");
    press(std::string(".reader a[href='") + kMeetingLink + "']");
    ASSERT_TRUE(page.wait_until([&] { return org->requests_to("POST /v1/meetings/by-link").size() == 1; }))
        << org->requests().size();
    EXPECT_NE(org->requests_to("POST /v1/meetings/by-link")[0].body.find(kMeetingLink), std::string::npos);
    ASSERT_TRUE(page.wait_until([&] {
        const auto member = homeserver.state(meeting, "m.room.member", me);
        return member && (*member)["membership"] == "join";
    }));
    page.wait_for("main h1", "Звонки и чаты");
    page.screenshot(shots / "meeting-joined.png");
}

}  // namespace
}  // namespace vrk
