// A failed answer of the organisation's service API becomes one error text:
// the server's explanation when it gave one, else the HTTP status.
#include <gtest/gtest.h>

#include "core/chat/api_err.hpp"

namespace {

using vrk::chat::ApiErr;
using vrk::chat::service_failure_text;

// A body's explanation is used only when the whole body reads as one record with a non-empty
// message. The one-element array passes, as it gives the message by position; null, a repeated
// key, a second element, a bare string or text after the object all fall back to the status.
TEST(ApiErr, FailureTextPrefersTheServersMessage) {
    const std::string status = "сервер «Ворны» ответил 502 Bad Gateway";
    const struct {
        const char* body;
        std::string text;
    } cases[] = {
        {R"({"code":"forbidden","message":"ящик не подтверждён","extra":{"a":1}})", "ящик не подтверждён"},
        {R"(  ["из массива"]  )", "из массива"},
        {R"({})", status},
        {"", status},
        {R"({"message":""})", status},
        {R"({"message":null})", status},
        {R"({"message":"a","message":"b"})", status},
        {"[]", status},
        {R"(["a","b"])", status},
        {R"("строка")", status},
        {"<html><body>502 Bad Gateway</body></html>", status},
        {R"({"message":"x"} trailing)", status},
    };
    for (const auto& c : cases) EXPECT_EQ(service_failure_text(502, "Bad Gateway", c.body), c.text) << c.body;
    // With an empty reason phrase the text ends at the number, with no trailing space.
    EXPECT_EQ(service_failure_text(599, "", ""), "сервер «Ворны» ответил 599");
}

// Parsing succeeds here, so ok() alone does not prove that the server explained anything; the
// message must be checked for emptiness too.
TEST(ApiErr, EmptyArrayReadsAsEmptyMessage) {
    auto err = ApiErr::from_str("[]");
    ASSERT_TRUE(err.ok()) << err.error().text();
    EXPECT_EQ(err->message, "");
}

}  // namespace
