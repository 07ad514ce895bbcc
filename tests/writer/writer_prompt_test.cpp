// The writer's requests: each task's two messages compared with golden texts,
// its label, token limit and temperature, and the small text rules around them.
#include "core/writer/writer_prompt.hpp"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"
#include "tests/support/test_sources.hpp"
#include "tests/writer/writer_identity.hpp"

namespace vrk::writer {
namespace {

// Written out by hand instead of calling thread_prompt_text, so a change in how threads are
// rendered does not disturb the golden texts.
constexpr std::string_view kThread =
    "--- Письмо [1] от Иван <ivan@client.ru> · адресовано вам, 01.10.2026 09:00 ---\nКому: a.petrov@firma.ru\n"
    "Тема: Договор\n\nПришлите договор.\n\n";

// Joins both messages into the layout of the golden files. ASSERT cannot be used in a function
// that returns a value, so the size is tested a second time to keep messages[1] from being read
// out of range.
std::string as_golden(const gateway::ChatRequest& request) {
    EXPECT_EQ(request.messages.size(), 2u);
    if (request.messages.size() != 2) return {};
    EXPECT_EQ(request.messages[0].role, gateway::MsgRole::System);
    EXPECT_EQ(request.messages[1].role, gateway::MsgRole::User);
    return "=== system ===\n" + request.messages[0].content + "\n=== user ===\n" + request.messages[1].content;
}

// A golden name is a file name under writer/golden in the test sources.
std::string golden(std::string_view name) {
    return test::read_file(test::test_sources() / "writer" / "golden" / std::string(name));
}

// Any change to a prompt's wording, spacing or line breaks shows up here and needs its golden file
// changed with it.
TEST(WriterPrompt, EveryTaskAgainstItsGoldenText) {
    const UserIdentity id = test::petrov();
    struct Case {
        std::string_view golden;
        WriterTask task;
        WriterPromptInput input;
        std::string_view label;
        std::uint32_t max_tokens;
        float temperature;
    };
    // The instruction means something different for each task: a wish for a draft, a code or free
    // text for a rewrite, contact details for a signature, and a date for the plan. Summary and
    // plan run at temperature 0.1, the tasks that write text for the user at 0.4.
    const Case cases[] = {
        {"summary.txt", WriterTask::Summary, {.thread = kThread, .identity = id}, "summary", 900, 0.1f},
        {"draft.txt",
         WriterTask::Draft,
         {.thread = kThread,
          .identity = id,
          .recipients = "Иван <ivan@client.ru>",
          .instruction = "согласись на срок",
          .draft = "Иван, добрый день!",
          .stance = "agree",
          .has_signature = true},
         "writer",
         1200,
         0.4f},
        // Blank recipients, draft and instruction take their defaults; a stance
        // in capitals is no stance.
        {"draft_defaults.txt",
         WriterTask::Draft,
         {.thread = kThread, .identity = id, .recipients = "  ", .instruction = " ", .draft = "\n", .stance = "Agree"},
         "writer",
         1200,
         0.4f},
        {"rewrite.txt",
         WriterTask::Rewrite,
         {.thread = kThread, .identity = id, .instruction = "table", .selection = "сроки и суммы", .draft = "Иван, добрый день!\n"},
         "writer",
         1500,
         0.4f},
        {"signature.txt",
         WriterTask::Signature,
         {.thread = kThread, .identity = id, .instruction = "Александр Петров, директор, +7 900 000-00-00"},
         "writer",
         300,
         0.4f},
        {"plan.txt", WriterTask::Plan, {.thread = kThread, .identity = id, .instruction = "2026-10-02"}, "plan", 1200, 0.1f},
    };
    for (const auto& c : cases) {
        const auto request = writer_prompt(c.task, c.input);
        EXPECT_EQ(as_golden(request), golden(c.golden)) << c.golden;
        EXPECT_EQ(request.task, c.label) << c.golden;
        EXPECT_EQ(request.max_tokens, c.max_tokens) << c.golden;
        // Compared exactly, which works because the temperature is a fixed value and not a
        // calculated one.
        EXPECT_EQ(request.temperature, c.temperature) << c.golden;
        EXPECT_FALSE(request.fast) << c.golden;
    }
}

TEST(WriterPrompt, UserLabelIsTheBareAddressWithoutAName) {
    UserIdentity id = test::petrov();
    // Only the chosen name is blanked; the list of names stays filled, so the label must not fall
    // back to it. Spaces alone count as no name.
    id.name = "  ";
    const auto request = writer_prompt(WriterTask::Summary, {.thread = kThread, .identity = id});
    // The words on both sides are part of the search, so leftover brackets or spaces around the
    // address would fail the test.
    EXPECT_NE(request.messages[0].content.find("Ты помогаешь пользователю a.petrov@firma.ru ответить"), std::string::npos);
}

// A code is replaced by its full sentence only on an exact match. "Fix" and " fix" differ by a
// capital and a space, and go on to the model as the user's own words.
TEST(RewriteInstruction, CodesAreExactOtherwiseTheTextItself) {
    EXPECT_EQ(rewrite_instruction("fix"), "Исправь орфографию, пунктуацию и стиль, не меняя смысла.");
    EXPECT_EQ(rewrite_instruction("english"), "Переведи на английский, деловой стиль.");
    EXPECT_EQ(rewrite_instruction("сделай смешнее"), "сделай смешнее");
    EXPECT_EQ(rewrite_instruction("Fix"), "Fix");
    EXPECT_EQ(rewrite_instruction(" fix"), " fix");
}

// The result is the name of somebody other than the user. nullopt covers two situations, no name
// at the start and the user's own name, so it does not mean that nobody was addressed.
TEST(AddressedName, ANameAndACommaOpenTheRequest) {
    const UserIdentity id = test::petrov();
    // Leading spaces and a dash are skipped, and a space before the comma is allowed. In "«Анна»
    // ," the closing quote stands between the word and the comma, so no name is found. "Пришлите,"
    // has the same shape as a name and is refused for being a request verb.
    const std::pair<std::string_view, std::optional<std::string>> cases[] = {
        {"Никита, пришлите отчёт", "Никита"},
        {"  — Анна-Мария , посмотрите", "Анна-Мария"},
        {"«Анна» , посмотрите", std::nullopt},  // the comma must follow the word
        {"Коллеги, прошу…", std::nullopt},    // filler word
        {"Пришлите, пожалуйста, отчёт", std::nullopt},  // a request verb, not a name
        {"никита, пришлите", std::nullopt},   // lower case
        {"Никита пришлите", std::nullopt},    // no comma
        {"Я, как договорились…", std::nullopt},  // one character
        {"Александр, пришлите", std::nullopt},   // the user's first name
        {"Саша, пришлите", std::nullopt},        // the user's short form
        {"Петров, пришлите", std::nullopt},      // the user's surname
        {"123 ...", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(addressed_name(text, id), expected) << text;
}

}  // namespace
}  // namespace vrk::writer
