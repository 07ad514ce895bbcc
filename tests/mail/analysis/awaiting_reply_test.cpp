// Complaints the user has not answered, and the text tests that tell whether a
// letter asks the user something personally.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/mail/analysis/awaiting_reply.hpp"
#include "core/text/unicode.hpp"
#include "tests/analysis/analysis_store.hpp"

using namespace vrk;
using test::kDay;
using test::kNow;
using test::Letter;
using Ids = std::vector<std::int64_t>;

namespace {

// Checks which complaints are still listed as unanswered, using letters seeded into a test store,
// and then the text helpers on plain strings. The fixture's complaint() adds a letter that would
// be listed by default, and each test changes one circumstance, such as a reply, a folder, an age
// or a sender, and reads the ids back through listed(). The later tests need no store: they cover
// cutting out the complaint sentence, telling questions from bare links, and deciding whether a
// letter speaks to the user.
class Complaints : public test::AnalysisStore {
protected:
    Ids listed(std::uint32_t days = 14, std::uint32_t max = 10) {
        auto found = mail::complaints_awaiting_reply(store(), days, max, kNow);
        // The check does not stop the helper, so the loop below is guarded separately. A failed
        // query still fails tests that expect an empty list.
        EXPECT_TRUE(found.ok()) << found.error().text();
        Ids ids;
        if (found.ok())
            for (const auto& c : *found) ids.push_back(c.summary.id);
        return ids;
    }

    std::int64_t complaint(std::int64_t date, std::optional<std::string> thread = std::nullopt,
                           std::string from = "client@partner.ru") {
        Letter l;
        l.from_addr = std::move(from);
        // The greeting comes first so that the snippet test can tell the complaint's own sentence
        // from the start of the letter.
        l.body = "Добрый день.\nПовторно прошу вернуть деньги за заказ 42.";
        l.date = date;
        l.thread_key = std::move(thread);
        return add(l);
    }
};

TEST_F(Complaints, AnUnansweredComplaintComesWithItsSentence) {
    const auto id = complaint(kNow - kDay, "c1");
    auto found = mail::complaints_awaiting_reply(store(), 14, 10, kNow);
    ASSERT_TRUE(found.ok()) << found.error().text();
    // Stops the test on any other size, because the next lines index the first element.
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ((*found)[0].summary.id, id);
    EXPECT_EQ((*found)[0].snippet, "Повторно прошу вернуть деньги за заказ 42.");
}

// A reply in the same thread hides the complaint. Once the reply is in the trash it no longer
// counts as an answer, and the complaint comes back.
TEST_F(Complaints, TheUsersReplyAnswersTheThreadUntilItIsThrownAway) {
    const auto id = complaint(kNow - 2 * kDay, "c1");
    Letter reply;
    reply.role = "sent";
    reply.from_addr = "Me@Corp.ru";
    reply.body = "Вернём сегодня.";
    reply.thread_key = "c1";
    const auto reply_id = add(reply);
    EXPECT_TRUE(listed().empty());

    exec("UPDATE messages SET mailbox_id = " + std::to_string(mailbox("a1", "trash")) +
         " WHERE id = " + std::to_string(reply_id));
    EXPECT_EQ(listed(), Ids{id});
}

// The later letter has no complaint wording, and it speaks for its thread, so the older complaint
// is not listed in its place.
TEST_F(Complaints, APoliteFollowUpUsesTheThreadUp) {
    complaint(kNow - 3 * kDay, "c1");
    Letter follow_up;
    follow_up.body = "Подскажите, пожалуйста, когда ждать ответа?";
    follow_up.thread_key = "c1";
    add(follow_up);
    EXPECT_TRUE(listed().empty());
}

// Every letter here has complaint wording and is dropped for a different reason: own address, bulk
// sender, 15 days against a window of 14, calendar notice, newsletter class, and a pending move.
TEST_F(Complaints, OwnBulkOldCalendarAndNewsletterLettersAreNeverListed) {
    complaint(kNow - kDay, {}, "me@corp.ru");
    complaint(kNow - kDay, {}, "noreply@shop.ru");
    complaint(kNow - 15 * kDay);
    Letter invite;
    invite.body = "Приглашение на встречу. Повторно прошу подтвердить участие.";
    add(invite);
    Letter digest;
    digest.body = "Повторно прошу вернуть деньги";
    digest.cls = "newsletter";
    add(digest);
    Letter moving;
    moving.body = "Повторно прошу вернуть деньги";
    moving.pending = "archive";
    add(moving);
    EXPECT_TRUE(listed().empty());
}

TEST_F(Complaints, LettersWithoutThreadEachCountAndTheMaximumCuts) {
    const auto a = complaint(kNow - 100);
    const auto b = complaint(kNow - 200);
    complaint(kNow - 300);
    // Newest first, each letter without a thread counting separately, so a maximum of 2 drops the
    // oldest of the three.
    EXPECT_EQ(listed(14, 2), (Ids{a, b}));
    EXPECT_TRUE(listed(14, 0).empty());
}

TEST(ComplaintSnippet, TheSentenceAroundTheFirstComplaint) {
    EXPECT_EQ(mail::complaint_snippet("Добрый день. Мы до сих пор не получили акт! Просим ускорить."),
              "Мы до сих пор не получили акт!");
    EXPECT_EQ(mail::complaint_snippet("Спасибо за акт."), std::nullopt);

    // Builds one long paragraph without a sentence end. size() counts bytes, and Cyrillic letters
    // take two in UTF-8: six repeats bring it from 24 to 354 bytes, which is 192 characters once
    // trimmed.
    std::string paragraph = "  Это длинная ";
    while (paragraph.size() < 300) paragraph += "строка без конца предложения, ";
    // These 17 characters end at character 209, so the complaint word still falls inside the 220
    // characters expected below.
    paragraph += "и вот наша жалоба";
    while (paragraph.size() < 1000) paragraph += " и ещё слова";
    auto snippet = mail::complaint_snippet(paragraph);
    ASSERT_TRUE(snippet);
    EXPECT_EQ(*snippet, std::string(text::prefix_chars(text::trim(paragraph), 220)));
}

TEST(ReplyTexts, PlainWordsAndQuestions) {
    struct Case {
        const char* text;
        bool plain;
        bool question;
    } cases[] = {
        {"https://example.com/x ivan@corp.ru", false, false},
        {"ok", false, false},
        {"1 2 3", false, false},
        {"я и ты", false, false},
        {"ок да", true, false},
        {"??", false, false},
        {"www.corp.ru и ты?", false, false},
        {"Когда будет готово?", true, true},
        {"Пришлите, пожалуйста, акт", true, true},
        {"Акт получили, спасибо", true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mail::has_plain_words(c.text), c.plain) << c.text;
        EXPECT_EQ(mail::looks_like_question(c.text), c.question) << c.text;
    }
}

// Words come out in lower case and without quotation marks. The second "служба" is a repeat, and
// the two-letter "ИТ" is left out.
TEST(ReplyTexts, SenderNameWordsInOrderWithoutRepeats) {
    std::vector<mail::AccountSummary> accounts(3);
    accounts[0].sender_name = "Служба поддержки";
    accounts[1].sender_name = "  «Служба»  ИТ";
    accounts[2].sender_name = "АНДРЕЙ";
    EXPECT_EQ(mail::sender_name_words(accounts), (std::vector<std::string>{"служба", "поддержки", "андрей"}));
}

// A letter to the user alone is personal whatever it says. With other recipients the text must
// name the user, and "Андрею" matches "андрей" despite its case ending. A name does not help when
// the user's address is missing from a filled list, but a list with no address at all counts as
// personal.
TEST(ReplyTexts, AddressedPersonally) {
    const std::vector<std::string> own = {"me@corp.ru"};
    const std::vector<std::string> names = {"андрей", "ан"};
    struct Case {
        const char* recipients;
        const char* text;
        bool personal;
    } cases[] = {
        {"me@corp.ru", "Коллеги, добрый день", true},
        {"Андрей Петров <ME@corp.ru>", "", true},
        {"me@corp.ru, boss@corp.ru", "Андрею и Ивану: прошу посмотреть", true},
        {"me@corp.ru, boss@corp.ru", "Коллеги, прошу посмотреть", false},
        {"boss@corp.ru", "Андрей, прошу посмотреть", false},
        {"", "Коллеги", true},
        {"undisclosed-recipients:;", "Коллеги", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mail::addressed_personally(c.recipients, own, names, c.text), c.personal) << c.recipients;

    // The name must come early: after 240 characters it no longer counts.
    const std::string late = std::string(240, 'x') + " Андрей";
    EXPECT_FALSE(mail::addressed_personally("me@corp.ru, boss@corp.ru", own, names, late));
}

TEST(ReplyTexts, BillingNotice) {
    EXPECT_TRUE(mail::looks_like_billing_notice("Услуги будут приостановлены: недостаточно средств"));
    // A bill mentioned in passing is not enough.
    EXPECT_FALSE(mail::looks_like_billing_notice("Счёт за обед"));
}

}  // namespace
