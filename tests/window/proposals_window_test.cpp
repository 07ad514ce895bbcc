// Deciding on proposals in the real window: a letter of a Dovecot mailbox becomes a
// proposal, «Предложения» shows its card with the quote and the source thread, accepting
// it takes it off the list into the back end's tasks, and the risk tabs load without error.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/support/dovecot_mailbox.hpp"
#include "tests/window/mailbox_window.hpp"

namespace vrk {
namespace {

constexpr const char* kLogin = "anna@kordant-mail.test";
constexpr const char* kPassword = "пароль предложений";
constexpr const char* kQuote = "смету пришлю до пятницы";

class ProposalsWindow : public ::testing::Test {
protected:
    test::WebDriverSession& page() { return peers_.window->page(); }
    test::MailboxWindow peers_;
};

TEST_F(ProposalsWindow, AcceptsALettersProposalIntoTheTasksAndLoadsTheRisks) {
    ASSERT_EQ(peers_.start(kLogin, kPassword,
                           {test::letter_of({.message_id = "estimate-1@kordant-mail.test", .subject = "Смета на ремонт",
                                             .body = std::string("Анна, ") + kQuote + ".",
                                             .from = "Ольга Смирнова <olga@client.test>"})}),
              "");
    // Nothing can be sent from here: writing to the person stays off by default.
    peers_.connect(kLogin, kPassword, 1);
    auto& page = this->page();
    page.wait_for(".reader h2", "Смета на ремонт");

    const auto list = peers_.invoke("query_messages", "{query: {limit: 10}}");
    ASSERT_EQ(list["items"].size(), 1u) << list.dump();
    const auto id = std::to_string(list["items"][0]["id"].get<std::int64_t>());
    const auto outcome = peers_.invoke("propose_from_message", "{messageId: " + id +
                                                                   ", kind: 'promise_theirs', title: 'Прислать смету', quote: '" + kQuote +
                                                                   "', start: null, hasTime: false, who: 'Ольга Смирнова'}");
    ASSERT_EQ(outcome, "added") << outcome.dump();

    page.click(page.wait_for("nav[aria-label='Разделы'] button[aria-label='Предложения']"));
    const auto card = page.wait_for("[data-proposal]", kQuote);
    EXPECT_EQ(page.execute("return document.querySelector('[data-proposal] input.title').value").get<std::string>(),
              "Прислать смету");
    const auto text = page.text(card);
    EXPECT_NE(text.find(std::string("«") + kQuote + "»"), std::string::npos) << text;
    EXPECT_NE(text.find("Вам обещали"), std::string::npos) << text;
    EXPECT_NE(text.find("обещает Ольга Смирнова"), std::string::npos) << text;
    EXPECT_NE(text.find("Жду от: Ольга"), std::string::npos) << text;
    // Beside the card, the letter it came from with the quote marked.
    page.wait_for(".thread .subject", "Смета на ремонт");
    page.wait_for(".thread li.source mark", "смету пришлю");

    EXPECT_TRUE(page.wait_gone(".splash"));
    page.screenshot(test::test_output_folder("ProposalsWindow") / "card.png");

    page.click(page.wait_for("[data-proposal] button", "Принять в задачи"));
    EXPECT_TRUE(page.wait_gone("[data-proposal]"));
    page.wait_for(".proposals", "Новых предложений нет.");
    const auto tasks = peers_.invoke("tasks", "{}");
    ASSERT_EQ(tasks.size(), 1u) << tasks.dump();
    EXPECT_EQ(tasks[0]["title"], "Прислать смету");
    EXPECT_EQ(tasks[0]["kind"], "waiting");
    EXPECT_EQ(tasks[0]["source"], "mail");
    EXPECT_TRUE(peers_.invoke("proposals", "{}").empty());

    for (const char* tab : {"Ждут ответа", "Мне должны"}) {
        page.click(page.wait_for(".proposals .tabs button", tab));
        page.wait_for(".risks .counters", "критично");
        EXPECT_FALSE(page.find(".risks [role='alert']").has_value()) << tab << ": " << page.text(*page.find(".risks [role='alert']"));
    }
    page.screenshot(test::test_output_folder("ProposalsWindow") / "risks.png");
}

}  // namespace
}  // namespace vrk
