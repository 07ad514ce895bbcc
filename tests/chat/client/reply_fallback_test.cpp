// The quoted head of a reply's body.
#include <gtest/gtest.h>

#include "chat/client/reply_fallback.hpp"

namespace {

TEST(ReplyFallback, LeadingQuoteAndOneBlankLineGo) {
    const std::pair<const char*, const char*> cases[] = {
        {"> вопрос\n\nответ", "ответ"},
        {"> вопрос\nответ\nещё", "ответ\nещё"},
        {"> вопрос\r\n> дальше\r\n  \r\nответ\r\nещё", "ответ\nещё"},
        {"> вопрос\n\n\nответ", "\nответ"},  // only one blank line belongs to the quote
        {"> только цитата\n> и всё", ""},
        {"> ", ""},
        {"ответ\n> цитата", "ответ\n> цитата"},
        {">без пробела\n\nответ", ">без пробела\n\nответ"},
        {">", ">"},
        {"", ""},
    };
    for (const auto& [body, expected] : cases)
        EXPECT_EQ(vrk::chat::strip_reply_fallback(body), expected) << body;
}

}  // namespace
