// The streaming writer's text preparation: whose identity, which letter is
// answered, the participants' context and the attached files within the limit.
#include "core/writer/writer_request.hpp"

#include <gtest/gtest.h>

#include "core/text/unicode.hpp"
#include "tests/writer/writer_identity.hpp"

namespace vrk::writer {
namespace {

// The work address differs from the primary address of petrov(), so a switch of mailbox is visible
// in the result. The home account has no sender name on purpose of the case that keeps the old
// one.
std::vector<mail::AccountSummary> accounts() {
    mail::AccountSummary work{.id = "work", .email = "petrov@firma.ru", .sender_name = "А. Петров"};
    mail::AccountSummary home{.id = "home", .email = "sasha@home.ru"};
    return {work, home};
}

// The first letter lies in "home" and the last in "work", which tells a rule that takes the first
// letter's mailbox from one that takes the last.
std::vector<mail::MessageDetail> two_letters() {
    return {test::letter({.id = 1, .account_id = "home"}), test::letter({.id = 2, .account_id = "work"})};
}

TEST(SendingIdentity, SummaryUsesTheLastLettersMailboxOthersTheChosenOne) {
    const auto letters = two_letters();
    const auto all = accounts();
    struct Case {
        WriterTask task;
        std::optional<std::string> from;
        std::string primary;
        std::string name;
    };
    // A summary ignores the chosen "home" and takes "work" from the last letter. A draft without a
    // choice does the same, and an unknown account such as "gone" leaves the identity as it was.
    const Case cases[] = {
        {WriterTask::Summary, "home", "petrov@firma.ru", "А. Петров"},
        {WriterTask::Draft, std::nullopt, "petrov@firma.ru", "А. Петров"},
        {WriterTask::Draft, "home", "sasha@home.ru", "Александр Петров"},  // no sender name: the name stays
        {WriterTask::Draft, "gone", "a.petrov@firma.ru", "Александр Петров"},
    };
    for (const auto& c : cases) {
        const auto id = sending_identity(test::petrov(), {.task = c.task, .from_account_id = c.from}, letters, all);
        EXPECT_EQ(id.primary, c.primary) << c.from.value_or("-");
        EXPECT_EQ(id.name, c.name) << c.from.value_or("-");
    }
    // With neither a choice nor letters the whole identity must come back unchanged.
    EXPECT_EQ(sending_identity(test::petrov(), {.task = WriterTask::Signature}, {}, all), test::petrov());
}

// Unlike sending_identity, this honours the chosen mailbox for a summary too, and otherwise takes
// the first letter's, not the last. Without letters or a choice there is no mailbox.
TEST(ModelMailbox, ChosenMailboxElseTheFirstLetters) {
    const auto letters = two_letters();
    EXPECT_EQ(model_mailbox({.task = WriterTask::Summary, .from_account_id = "work"}, letters), "work");
    EXPECT_EQ(model_mailbox({.task = WriterTask::Summary}, letters), "home");
    EXPECT_EQ(model_mailbox({.task = WriterTask::Signature}, {}), std::nullopt);
}

// A block that would pass the limit is left out with every later one, even a
// short one that would still fit.
TEST(WithAttachmentTexts, StopsAtTheFirstBlockPastTheLimit) {
    // The first block adds 50 characters and fits; the 8,000 of the second pass the limit, so the
    // block is dropped whole, not cut.
    const std::string thread(40'000, 'x');
    const std::vector<AttachmentText> files = {
        {1, "акт.pdf", "Сумма 100"},
        {2, "big.docx", std::string(8'000, 'y')},
        {3, "short.txt", "ok"},
    };
    const std::string text = with_attachment_texts(thread, files, kThreadWithAttachmentsChars);
    EXPECT_EQ(text, thread + "--- Вложение к письму [1]: акт.pdf ---\nСумма 100\n\n");
    EXPECT_LE(text::char_count(text), kThreadWithAttachmentsChars);
}

TEST(WriterRequest, AttachmentsOnlyForSummaryAndDraftAndNoAnswerMarkInASummary) {
    const auto letters = two_letters();
    const std::vector<AttachmentText> files = {{2, "акт.pdf", "Сумма 100"}};
    // The expected value for attachments comes from reads_attachments, so this loop checks that
    // the prompt agrees with that function for each task.
    for (auto task : {WriterTask::Summary, WriterTask::Draft, WriterTask::Rewrite, WriterTask::Signature, WriterTask::Plan}) {
        const auto request = writer_request({.task = task, .reply_to = 2}, letters, test::petrov(), "Участники: …\n\n", files);
        const std::string& user = request.messages[1].content;
        const bool thread_read = task == WriterTask::Summary || task == WriterTask::Draft || task == WriterTask::Plan;
        EXPECT_EQ(user.find("Вложение к письму [2]: акт.pdf") != std::string::npos, reads_attachments(task));
        // For a rewrite and a signature only the attachment check applies.
        if (!thread_read) continue;
        // The participants' text must stand directly before the table, joined by its own blank
        // line.
        EXPECT_NE(user.find("\n\nУчастники: …\n\nКТО КОМУ ПИСАЛ"), std::string::npos);
        // reply_to is set for every task, yet the summary must not carry the answer mark.
        EXPECT_EQ(user.find("ВЫ ОТВЕЧАЕТЕ НА ЭТО ПИСЬМО") != std::string::npos, task != WriterTask::Summary);
    }
}

}  // namespace
}  // namespace vrk::writer
