// The organisation request: only its own paths carry the token, and each way a
// server can fail becomes the text the user reads.
#include <gtest/gtest.h>

#include "app/org/org_post.hpp"
#include "tests/report/report_server.hpp"

using namespace vrk;

namespace {

// The base address comes first and the token second; the same token is expected back below as
// "Bearer орг-токен" in the Authorization header.
shell::OrgConnection connection_to(const std::string& base) { return {base, "орг-токен", "a@example.ru"}; }

TEST(OrgPost, OnlyTheOrganisationPathsAreSent) {
    test::ReportServer server(200, R"({"ok":true})");
    // Each of these paths reaches the server and returns its parsed body, so the loop leaves four
    // stored requests.
    for (const char* path : {"notify/send", "report", "busy", "notify/tg/unlink"}) {
        auto answer = org::org_post(connection_to(server.base()), path, json::Value::object());
        ASSERT_TRUE(answer.ok()) << path << ": " << answer.error().text();
        EXPECT_EQ(*answer, json::Value::parse(R"({"ok":true})"));
    }
    // Near misses of an accepted path: a trailing slash, a capital letter, a trailing space, an
    // empty path and a step to the parent. Paths are matched exactly, with no trimming or case
    // folding.
    for (const char* path : {"notify/send/", "Notify/send", "notify/send ", "llm", "", "../report"}) {
        auto refused = org::org_post(connection_to(server.base()), path, json::Value::object());
        ASSERT_FALSE(refused.ok()) << path;
        EXPECT_EQ(refused.error().text(), "чаты: неизвестный запрос к службе") << path;
    }
    const auto requests = server.requests();
    // Four requests for ten calls shows that the six refusals happened before anything was sent.
    // It is an ASSERT because the next lines index into the list.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].request_line, "POST /v1/notify/send HTTP/1.1");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer орг-токен");
    EXPECT_EQ(requests[0].body, "{}");
}

TEST(OrgPost, FailuresReadAsTheUserSeesThem) {
    const struct {
        int status;
        const char* body;
        const char* text;
    } cases[] = {
        {500, R"({"message":"база недоступна"})", "чаты: база недоступна"},
        {403, R"({"message":""})", "чаты: сервер «Ворны» ответил 403 Forbidden"},
        {502, "<html>Bad Gateway</html>", "чаты: сервер «Ворны» ответил 502 Bad Gateway"},
        {599, "", "чаты: сервер «Ворны» ответил 599 <unknown status code>"},
        {302, "", "чаты: сервер «Ворны» ответил 302 Found"},
    };
    // A JSON body with a non-empty message supplies the text. An empty message, an HTML page or an
    // empty body falls back to the status number and its reason phrase. A 302 is reported as a
    // failure, not followed.
    for (const auto& c : cases) {
        test::ReportServer server(c.status, c.body);
        auto answer = org::org_post(connection_to(server.base()), "report", json::Value::object());
        ASSERT_FALSE(answer.ok()) << c.status;
        EXPECT_EQ(answer.error().text(), c.text);
    }

    // Status 200 alone is not success: the whole body must parse as JSON. An empty body fails, and
    // so does a complete object followed by other text.
    for (const char* body : {"", "{\"id\":1} tail"}) {
        test::ReportServer server(200, body);
        auto answer = org::org_post(connection_to(server.base()), "report", json::Value::object());
        ASSERT_FALSE(answer.ok()) << body;
        EXPECT_TRUE(answer.error().text().starts_with("чаты: сервер «Ворны»: непонятный ответ: ")) << answer.error().text();
    }

    // Nothing listens on this port, so the connection fails before any HTTP status exists. The
    // text must name both the base address and the full URL that was tried.
    const std::string closed = "http://127.0.0.1:" + std::to_string(test::closed_port());
    auto unreachable = org::org_post(connection_to(closed), "report", json::Value::object());
    ASSERT_FALSE(unreachable.ok());
    EXPECT_TRUE(unreachable.error().text().starts_with("чаты: сервер «Ворны» недоступен (" + closed + "): запрос к " + closed + "/v1/report не удался → "))
        << unreachable.error().text();
}

}  // namespace
