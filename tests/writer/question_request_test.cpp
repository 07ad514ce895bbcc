// A question about letters as the model receives it: one letter whole or
// several as a thread, the kept turns of the conversation in between, the
// newest eight only, and no letter at all refused.
#include "core/writer/question_request.hpp"

#include <gtest/gtest.h>

#include "tests/writer/writer_identity.hpp"

namespace vrk::writer {
namespace {

using gateway::MsgRole;

// "role: content" of every message after the system one.
std::vector<std::string> conversation(const gateway::ChatRequest& request) {
    std::vector<std::string> out;
    for (std::size_t i = 1; i < request.messages.size(); ++i)
        out.push_back(std::string(gateway::role_text(request.messages[i].role)) + ": " + request.messages[i].content);
    return out;
}

TEST(QuestionRequest, OneLetterGoesWholeWithTheFirstKeptQuestionAndTheTurnsFollow) {
    const std::vector letters = {test::letter({.from_name = "Иван", .subject = "Договор", .body = "Пришлите договор."})};
    const std::string one_letter = "Письмо от Иван <ivan@client.ru>, тема «Договор».\n\nПришлите договор.\n\nВопрос: ";
    struct Case {
        std::vector<QuestionTurn> history;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{}, {"user: " + one_letter + "что ответить?"}},
        {{{"что ответить?", "Вариант 1"}, {"короче", "Ок"}},
         {"user: " + one_letter + "что ответить?", "assistant: Вариант 1", "user: короче", "assistant: Ок",
          "user: добавь срок"}},
    };
    for (const auto& c : cases) {
        const auto request = question_request(letters, test::petrov(), c.history.empty() ? "что ответить?" : "добавь срок",
                                              c.history, {});
        ASSERT_TRUE(request.ok());
        EXPECT_EQ(conversation(*request), c.expected);
        ASSERT_EQ(request->messages.front().role, MsgRole::System);
        EXPECT_TRUE(request->messages.front().content.starts_with(prompt_block(test::petrov()) + "\nТы — ассистент"));
        EXPECT_EQ(request->task, "assistant");
        EXPECT_EQ(request->max_tokens, 1200u);
    }
}

TEST(QuestionRequest, OnlyTheNewestEightTurnsGoSeveralLettersGoAsAThreadNoneIsRefused) {
    const std::vector letters = {test::letter({.id = 1, .body = "Пришлите договор."}),
                                 test::letter({.id = 2, .from_name = "Пётр", .from_addr = "petr@client.ru", .body = "И счёт."})};
    std::vector<QuestionTurn> history;
    for (int i = 1; i <= 10; ++i) history.push_back({"вопрос " + std::to_string(i), "ответ " + std::to_string(i)});
    const auto request = question_request(letters, test::petrov(), "итог?", history, "КОНТЕКСТ\n");
    ASSERT_TRUE(request.ok());
    const auto said = conversation(*request);
    // The first kept turn is the third: its question closes the thread prompt.
    ASSERT_EQ(said.size(), 1u + 1u + 2u * 7u + 1u);
    EXPECT_TRUE(said[0].starts_with("user: КОНТЕКСТ\nПереписка (2 писем, по порядку):\n\n")) << said[0];
    EXPECT_NE(said[0].find("И счёт."), std::string::npos);
    EXPECT_TRUE(said[0].ends_with("\nВопрос: вопрос 3")) << said[0];
    EXPECT_EQ(said[1], "assistant: ответ 3");
    EXPECT_EQ(said.back(), "user: итог?");

    const auto none = question_request({}, test::petrov(), "итог?", {}, {});
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().text(), "не найдено: письмо");
}

}  // namespace
}  // namespace vrk::writer
