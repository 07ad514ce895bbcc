// The front end's "report_send" through the dispatcher: its arguments, and the
// outcome as the report dialog reads it.
#include <gtest/gtest.h>

#include "app/commands/command_list.hpp"
#include "app/shell/app_state.hpp"
#include "tests/commands/fake_shell.hpp"
#include "tests/commands/scoped_env.hpp"
#include "tests/report/report_server.hpp"
#include "tests/support/temp_dir.hpp"

using namespace vrk;

namespace {

TEST(ReportCommand, AnAcceptedReportAnswersItsOutcome) {
    test::TempDir temp;
    test::ScopedEnv env;
    // The state directory is moved under the temporary folder to keep the test apart from the
    // state files of the machine it runs on. SUPPORT_EMAIL supplies the support member expected in
    // the answer.
    env.set("XDG_STATE_HOME", (temp / "state").string()).set("SUPPORT_EMAIL", "help@vorna.example");
    test::ReportServer server(200, R"({"id":"R-5"})");
    auto opened = store::Store::open_file((temp / "vrk.sqlite").string());
    ASSERT_TRUE(opened.ok());
    auto state = std::make_shared<shell::AppState>(std::make_shared<store::Store>(std::move(*opened)));
    secrets::OrgSession session;
    session.account_id = "a";
    session.email = "a@example.ru";
    session.access = "space";
    session.service = server.base();
    session.token = "t";
    state->put_organisation("a", session);

    test::TestApp app(commands::application_commands());
    // The state has to be registered before the call, since the command is given only its JSON
    // arguments and finds the organisations through the managed state.
    app.managed().manage(state);
    const auto answer = app.call_and_wait("report_send", json::Value::parse(R"({"comment":"тест","crash":false})"));

    ASSERT_TRUE(answer.ok) << answer.json;
    // Compared as text, not as parsed JSON, so the member order counts and the empty "file" and
    // "why" must be present.
    EXPECT_EQ(answer.json, R"({"sent":true,"id":"R-5","server":")" + server.base() +
                               R"(","file":"","support":"help@vorna.example","why":""})");
    EXPECT_EQ(json::Value::parse(server.requests().at(0).body)["comment"], "тест");

    // The crash argument is required: leaving it out fails the call instead of being read as
    // false.
    const auto missing = app.call_and_wait("report_send", json::Value::parse(R"({"comment":"тест"})"));
    EXPECT_FALSE(missing.ok);
}

}  // namespace
