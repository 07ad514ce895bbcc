// The headless shell: one request a line, one answer a line, malformed lines
// answered with an error while the shell keeps serving, the restart starting
// the application again over the same input, and the end of input ending the
// shell after the last answer.
#include <gtest/gtest.h>

#include <sstream>

#include "app/commands/command_table.hpp"
#include "app/shell/headless_shell.hpp"
#include "app/shell/managed_states.hpp"
#include "tests/commands/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"

using namespace vrk;

namespace {

// Splits the shell's output so that answers can be checked by position. A newline at the very end
// adds no entry, but an empty line in the middle would show up as an empty string.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(HeadlessShell, AnswersEachLineAndEndsWithItsInput) {
    commands::CommandTable table;
    table.sync<"echo_text", "text">([](std::string text) { return text; });
    table.async<"later_text", "text">([](shell::AppHandle& app, std::string text) -> Result<std::string> {
        // The payload is passed as JSON text, so the shell's line carries the number 1 and not a
        // quoted string. The event goes out before the command returns, which puts it ahead of the
        // answer to request 4.
        app.events().deliver("mail-updated", "1");
        return text + "!";
    });
    std::ostringstream out;
    shell::LineShell line_shell(out);
    shell::ManagedStates managed;
    {
        // The inner block ends the runtime and the handle before the output is read, while the
        // stream, the shell and the managed states they refer to are still alive.
        shell::Runtime runtime(shell::RuntimeOptions{.workers = 1, .blocking_threads = 1});
        shell::AppHandle app(runtime, managed, line_shell);
        // Seven lines go in and seven come out, but not one for one: the blank line gets no answer
        // and the event adds a line. The last request ends in CRLF and must still parse.
        std::istringstream in(
            "{\"id\":1,\"cmd\":\"echo_text\",\"args\":{\"text\":\"Привет\"}}\n"
            "{\"id\":2,\"cmd\":\"Accounts\",\"args\":{}}\n"
            "это не JSON\n"
            "\n"
            "{\"id\":\"x\",\"args\":{}}\n"
            "{\"id\":3,\"cmd\":\"echo_text\"}\n"
            "{\"id\":4,\"cmd\":\"later_text\",\"args\":{\"text\":\"ok\"}}\r\n");
        EXPECT_EQ(line_shell.serve(table, app, in), shell::ServeEnd::InputEnded);
    }
    const auto lines = lines_of(out.str());
    ASSERT_EQ(lines.size(), 7u) << out.str();
    EXPECT_EQ(lines[0], R"({"id":1,"value":"Привет"})");
    EXPECT_EQ(lines[1], R"({"id":2,"error":"Command Accounts not found"})");
    // No id can be read from text that is not JSON, so the answer carries null. The rest of the
    // message is left unchecked.
    EXPECT_TRUE(lines[2].starts_with(R"({"id":null,"error":"запрос не разобран: )")) << lines[2];
    // The line is valid JSON without a command, so its id is echoed, a string here. The raw string
    // needs its own delimiter because the expected text contains a parenthesis followed by a
    // quote.
    EXPECT_EQ(lines[3], R"x({"id":"x","error":"запрос не разобран: нет имени команды (\"cmd\")"})x");
    EXPECT_EQ(lines[4],
              R"({"id":3,"error":"invalid args `text` for command `echo_text`: command echo_text missing required key text"})");
    EXPECT_EQ(lines[5], R"({"event":"mail-updated","payload":1})");
    EXPECT_EQ(lines[6], R"({"id":4,"value":"ok!"})");
}

TEST(HeadlessShell, ServesTheApplicationOverADataFolder) {
    test::TempDir temp;
    test::ScopedEnv env;
    // Set before the shell starts, so that a state folder looked up through this variable lies
    // inside the temporary one.
    env.set("XDG_STATE_HOME", temp.path().string());
    std::istringstream in(
        "{\"id\":1,\"cmd\":\"busy_detail_get\",\"args\":{}}\n"
        "{\"id\":2,\"cmd\":\"Accounts\",\"args\":{}}\n"
        "{\"id\":3,\"cmd\":\"stage_chunk\",\"args\":{\"id\":\"0123456789abcdef\",\"data\":\"YWJj\"}}\n"
        "{\"id\":4,\"cmd\":\"app_restart\",\"args\":{}}\n"
        "{\"id\":5,\"cmd\":\"busy_detail_get\",\"args\":{}}\n");
    std::ostringstream out;
    // Five requests give four lines, because the restart, request 4, is not answered.
    EXPECT_EQ(shell::run_headless_shell({.data_folder = temp.path() / "data"}, in, out), 0);
    EXPECT_TRUE(std::filesystem::exists(temp.path() / "data" / "vrk.sqlite"));
    // The restart starts the application again over the same input: the
    // requests after it are served by the new start.
    EXPECT_EQ(lines_of(out.str()), (std::vector<std::string>{R"({"id":1,"value":"titles"})",
                                                             R"({"id":2,"error":"Command Accounts not found"})",
                                                             R"({"id":3,"value":3})",
                                                             R"({"id":5,"value":"titles"})"}));
}

}  // namespace
