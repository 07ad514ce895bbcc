// The three provider answer forms and the conversation sent to the models.
#include <gtest/gtest.h>

#include "core/gateway/anthropic/answer.hpp"
#include "core/gateway/ask_result.hpp"
#include "core/gateway/gigachat/answer.hpp"
#include "core/gateway/msg.hpp"
#include "core/gateway/openai/answer.hpp"
#include "core/json/writer.hpp"

namespace {

using namespace vrk::gateway;
using namespace std::chrono_literals;

// A null `content` and an absent `finish_reason` both end as an empty optional, so callers need
// one test for either. A missing `message` is a different matter and is refused.
TEST(ModelAnswers, OpenAiContentAndFinishReasonMayBeMissing) {
    auto answer = openai::Answer::from_json(
        R"({"model":"qwen-72b","choices":[{"message":{"content":null},"finish_reason":"length"},{"message":{}}]})");
    // ASSERT leaves the test here on a refusal; the lines below dereference `answer` and must not
    // run without a value.
    ASSERT_TRUE(answer.ok()) << answer.error().text();
    EXPECT_EQ(answer->model, "qwen-72b");
    ASSERT_EQ(answer->choices.size(), 2u);
    EXPECT_FALSE(answer->choices[0].message.content.has_value());
    EXPECT_EQ(answer->choices[0].finish_reason, "length");
    EXPECT_FALSE(answer->choices[1].finish_reason.has_value());

    // The array form may leave off only the last member.
    auto positional = openai::Answer::from_json(R"({"choices":[[["готово"]]]})");
    // From the outside in, the brackets are the list of choices, one choice given only its
    // message, and that message given only its content. The choice has two members, so leaving off
    // `finish_reason` is accepted, while an empty choice array is an error.
    ASSERT_TRUE(positional.ok()) << positional.error().text();
    EXPECT_EQ(positional->choices[0].message.content, "готово");
    EXPECT_FALSE(positional->model.has_value());
}

TEST(ModelAnswers, GigaChatAndAnthropic) {
    auto giga = gigachat::Answer::from_json(R"({"choices":[{"message":{"content":"Привет","role":"assistant"}}]})");
    ASSERT_TRUE(giga.ok()) << giga.error().text();
    EXPECT_EQ(giga->choices.at(0).message.content, "Привет");

    auto claude = anthropic::Answer::from_json(
        R"({"model":"claude-x","content":[{"type":"thinking","thinking":"…"},{"type":"text","text":"Да"}]})");
    ASSERT_TRUE(claude.ok()) << claude.error().text();
    ASSERT_EQ(claude->content.size(), 2u);
    EXPECT_EQ(claude->content[0].type, "thinking");
    // A block without text is kept in its place rather than dropped, so code that collects the
    // answer has to check `text` on each block.
    EXPECT_FALSE(claude->content[0].text.has_value());
    EXPECT_EQ(claude->content[1].text, "Да");
}

// Built as a run-time value, a message has its keys sorted, `content` before `role`. The order of
// the messages themselves is kept, as it is the conversation.
TEST(ModelAnswers, ConversationGoesOutAsSortedObjects) {
    const std::vector<Msg> sent = {{MsgRole::System, "Ты — помощник."}, {MsgRole::User, "Что в письме?"}};
    EXPECT_EQ(vrk::json::to_json_text(Msg::to_value(sent)),
              R"([{"content":"Ты — помощник.","role":"system"},{"content":"Что в письме?","role":"user"}])");
}

TEST(ModelAnswers, AskResultListsWhatWasSentInDeclaredOrder) {
    // 1,234,500 microseconds are 1234.5 ms and come out as 1234: the fraction is cut off, not
    // rounded.
    AskResult r{"Ответ", "claude-x", latency_ms(1'234'500us), {{MsgRole::User, "q"}, {MsgRole::Assistant, "a"}}, true};
    // Here the same message type is written as a record, so `role` comes before `content`, the
    // reverse of the sorted form above.
    EXPECT_EQ(vrk::json::to_json_text(r),
              R"({"text":"Ответ","model":"claude-x","latencyMs":1234,)"
              R"("sent":[{"role":"user","content":"q"},{"role":"assistant","content":"a"}],"masked":true})");
    // A negative duration is held at zero instead of wrapping round to a huge unsigned number.
    EXPECT_EQ(latency_ms(-5ms), 0u);  // the wall clock was set back during the request
    EXPECT_EQ(latency_ms(999'999ns), 0u);
}

}  // namespace
