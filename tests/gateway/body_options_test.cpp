// The one change the OpenAI-compatible sender may make to a refused body.
#include <gtest/gtest.h>

#include "core/gateway/openai/body_options.hpp"

namespace vrk::gateway::openai {
namespace {

// Runs a table of refused bodies and error texts through openai_body_options and checks both the
// returned flag and the body, which the call edits in place. One call makes one change at most: in
// the first row the text removes "thinking" and max_tokens stays as it was.
TEST(OpenAiBodyOptions, FirstApplicableRuleOnly) {
    struct Case {
        const char* body;
        const char* error;
        bool changed;
        const char* after;
    };
    const Case cases[] = {
        {R"({"thinking":{"type":"on"},"max_tokens":900})", "Thinking is not supported", true, R"({"max_tokens":900})"},
        // No "thinking" member: the later rules decide.
        {R"({"max_tokens":900})", "thinking; use max_completion_tokens", true, R"({"max_completion_tokens":900})"},
        {R"({"max_completion_tokens":9000})", "max_completion_tokens is too large", true,
         R"({"max_completion_tokens":4096})"},
        {R"({"max_tokens":4096})", "max_tokens too large", false, R"({"max_tokens":4096})"},
        {R"({"max_tokens":-5})", "max_tokens too large", false, R"({"max_tokens":-5})"},
        {R"({"max_tokens":5000.5})", "max_tokens too large", false, R"({"max_tokens":5000.5})"},
        {R"({"temperature":0.2})", "Temperature unsupported", false, R"({"temperature":0.2})"},
        {R"({"temperature":0.2})", "temperature unsupported", true, R"({})"},
        {R"([1,2])", "thinking", false, R"([1,2])"},
    };
    for (const auto& c : cases) {
        auto body = json::Value::parse(c.body);
        // 4096 is the ceiling: 9000 comes down to it, a body already at 4096 counts as unchanged,
        // and -5 and 5000.5 are left alone.
        EXPECT_EQ(openai_body_options(body, c.error, 4096), c.changed) << c.body << " / " << c.error;
        // Compared for unchanged rows too, so an edit made without being reported fails here.
        EXPECT_EQ(body, json::Value::parse(c.after)) << c.body << " / " << c.error;
    }
}

}  // namespace
}  // namespace vrk::gateway::openai
