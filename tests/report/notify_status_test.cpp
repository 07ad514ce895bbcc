// The organisation server's notification status as the dossier and the
// settings read it: "not connected" without a usable session (and nothing
// sent), the server's answer marked connected with the session's address
// otherwise, and the failures the user reads.
#include <gtest/gtest.h>

#include "app/org/notify_status.hpp"
#include "tests/report/report_server.hpp"
#include "tests/support/temp_dir.hpp"

using namespace vrk;

namespace {

// Asks for the notification status against a local HTTP server that gives one prepared answer and
// records the requests it receives. The fixture builds the application state over a fresh store,
// and its helper files a session under an account name, deriving the email from that name. Each
// test then compares the status with the expected JSON or error text, and the first two also check
// what reached the server.
class NotifyStatus : public ::testing::Test {
protected:
    NotifyStatus() {
        auto opened = store::Store::open_file((temp / "vrk.sqlite").string());
        EXPECT_TRUE(opened.ok());
        state = std::make_unique<shell::AppState>(std::make_shared<store::Store>(std::move(*opened)));
    }
    void session(const std::string& account, const std::string& access, const std::string& service,
                 const std::string& token) {
        secrets::OrgSession s;
        s.account_id = account;
        s.email = account + "@corp.ru";
        s.access = access;
        s.service = service;
        s.token = token;
        state->put_organisation(account, s);
    }
    // Declared before the state, so the state and its store are destroyed first.
    test::TempDir temp;
    std::unique_ptr<shell::AppState> state;
};

TEST_F(NotifyStatus, WithoutAUsableSessionItIsNotConnected) {
    test::ReportServer server(200, R"({"tg":{"linked":true}})");
    EXPECT_EQ(*org::notify_status(*state), json::Value::parse(R"({"connected":false})"));
    session("guest", "guest", server.base(), "t");          // not a session that acts
    session("personal", "personal", server.base(), "");     // no token
    EXPECT_EQ(*org::notify_status(*state), json::Value::parse(R"({"connected":false})"));
    // Both sessions name this running server, so the empty list shows that they were turned down
    // before any request.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(NotifyStatus, TheServersAnswerMarkedConnected) {
    // A null answer counts as a success with nothing to add. In the second case the server's own
    // `connected` and `email` are overwritten, false by true and its address by the session's,
    // while `tg` passes through.
    const struct {
        const char* server;
        const char* answer;
    } cases[] = {
        {"null", R"({"connected":true,"email":"box@corp.ru"})"},
        {R"({"connected":false,"email":"x@y.ru","tg":{"linked":true,"bot":"vrk_bot"}})",
         R"({"connected":true,"email":"box@corp.ru","tg":{"linked":true,"bot":"vrk_bot"}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        test::ReportServer server(200, c.server);
        // The account name is the same in each round, so the new session takes the place of the
        // old one and the request goes to this round's server.
        session("box", "space", server.base(), "орг-токен");
        auto status = org::notify_status(*state);
        ASSERT_TRUE(status.ok()) << status.error().text();
        EXPECT_EQ(*status, json::Value::parse(c.answer));
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].request_line, "POST /v1/notify/status HTTP/1.1");
        EXPECT_EQ(requests[0].header("Authorization"), "Bearer орг-токен");
        EXPECT_EQ(requests[0].body, "{}");
    }
}

TEST_F(NotifyStatus, FailuresAreTheUsersText) {
    // A failed request shows the message from the server's body. A 200 whose body is an array is a
    // failure too, since there is no object to mark as connected.
    const struct {
        int status;
        const char* body;
        const char* text;
    } cases[] = {
        {500, R"({"message":"служба спит"})", "чаты: служба спит"},
        {200, "[1, 2]", "чаты: служба уведомлений ответила не объектом"},
    };
    for (const auto& c : cases) {
        test::ReportServer server(c.status, c.body);
        session("box", "personal", server.base(), "t");
        auto status = org::notify_status(*state);
        ASSERT_FALSE(status.ok()) << c.body;
        EXPECT_EQ(status.error().text(), c.text);
    }
}

}  // namespace
