// The built executable driven end to end through its headless shell: requests
// on standard input reach the real dispatcher and store of the data folder,
// answers come back a line each, and the end of the input or a termination
// signal ends the process with exit code 0. The store is opened as the
// application opens it: a letter a crashed run left "sending" is failed before
// any command runs. Besides, what the executable does before any window: its
// options, and a start without a display.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/log_folder.hpp"
#include "app/shell/run_markers.hpp"
#include "core/json/strict_parse.hpp"
#include "core/json/writer.hpp"
#include "core/store/store.hpp"
#include "tests/support/app_process.hpp"
#include "tests/support/temp_dir.hpp"

using namespace vrk;

namespace {

constexpr auto kLimit = std::chrono::seconds(60);

struct Finished {
    int exit_code = -1;
    std::vector<std::string> lines;  // standard output
    std::string errors;              // standard error
};

// The executable with `args`, the Logs folder under `state`.
test::AppProcess start_executable(const std::vector<std::string>& args, const std::filesystem::path& state,
                                  std::map<std::string, std::optional<std::string>> env = {}) {
    std::filesystem::create_directories(state);
    env["XDG_STATE_HOME"] = state.string();
    env["VRK_LOG"] = std::nullopt;
    return test::AppProcess(VRK_EXECUTABLE, {args, std::move(env), state / "stderr.txt"});
}

// Runs the executable, feeds it `input`, closes its input and waits for its end.
Finished run_executable(const std::vector<std::string>& args, const std::string& input,
                        const std::filesystem::path& state,
                        std::map<std::string, std::optional<std::string>> env = {}) {
    auto app = start_executable(args, state, std::move(env));
    // The answers are a few lines: everything is written before reading.
    app.write_input(input);
    app.close_input();
    Finished finished;
    finished.lines = app.read_lines_to_end(kLimit);
    finished.exit_code = app.wait(kLimit).value_or(-1);
    finished.errors = app.errors();
    return finished;
}

std::filesystem::path logs_under(const std::filesystem::path& state) { return state / shell::kProductFolder / "Logs"; }

std::string line_of_id(const std::vector<std::string>& lines, const std::string& id) {
    for (const auto& line : lines) {
        auto value = json::parse_strict(line);
        if (value && value->is_object() && value->contains("id") && json::to_json_text((*value)["id"]) == id)
            return line;
    }
    return "(no answer with id " + id + ")";
}

TEST(HeadlessExecutable, ServesRequestsAgainstTheDataFolderUntilItsInputEnds) {
    test::TempDir temp;
    const auto data = temp.path() / "data";
    {
        // A letter the last run was sending when it ended.
        std::filesystem::create_directories(data);
        auto store = store::Store::open_file((data / "vrk.sqlite").string());
        ASSERT_TRUE(store.ok()) << store.error().text();
        auto conn = store->lock();
        ASSERT_TRUE(conn->execute("INSERT INTO scheduled (account_id, payload, send_at, status, created_at) "
                                  "VALUES ('gmail:a@b.c', '{}', 1, 'sending', 1)")
                        .ok());
        ASSERT_TRUE(conn->execute("INSERT INTO settings (key, value) VALUES ('busy_share', '0')").ok());
    }

    const Finished run = run_executable(
        {"--headless", "--data-dir", data.string()},
        "{\"id\":1,\"cmd\":\"busy_sharing_get\",\"args\":{}}\n"
        "{\"id\":2,\"cmd\":\"Accounts\",\"args\":{}}\n"
        "это не запрос\n"
        "{\"id\":3,\"cmd\":\"history_all_get\",\"args\":{}}\n"
        "{\"id\":4,\"cmd\":\"stage_chunk\",\"args\":{\"id\":\"0123456789abcdef\",\"data\":\"YWJj\"}}\n"
        "{\"id\":5,\"cmd\":\"mail_default_status\",\"args\":{\"unused\":1}}\n"
        "{\"id\":6,\"cmd\":\"app_restart\",\"args\":{}}\n"
        "{\"id\":7,\"cmd\":\"busy_sharing_get\",\"args\":{}}\n",
        temp.path() / "state");

    ASSERT_EQ(run.exit_code, 0) << run.errors;
    // Every request is answered but the restart's, after which a new start
    // of the application serves the rest of the input.
    std::string all;
    for (const auto& l : run.lines) all += l + "\n";
    ASSERT_EQ(run.lines.size(), 7u) << all << run.errors;
    EXPECT_EQ(line_of_id(run.lines, "1"), R"({"id":1,"value":false})");
    EXPECT_EQ(line_of_id(run.lines, "2"), R"({"id":2,"error":"Command Accounts not found"})");
    EXPECT_EQ(line_of_id(run.lines, "3"),
              R"({"id":3,"error":"invalid args `accountId` for command `history_all_get`: command history_all_get missing required key accountId"})");
    EXPECT_EQ(line_of_id(run.lines, "4"), R"({"id":4,"value":3})");
    EXPECT_EQ(line_of_id(run.lines, "5"), R"({"id":5,"value":{"supported":false,"isDefault":false,"current":""}})");
    EXPECT_EQ(run.lines.back(), R"({"id":7,"value":false})");
    EXPECT_EQ(std::count_if(run.lines.begin(), run.lines.end(),
                            [](const std::string& l) { return l.starts_with(R"({"id":null,"error":"запрос не разобран: )"); }),
              1);

    auto store = store::Store::open_file((data / "vrk.sqlite").string());
    ASSERT_TRUE(store.ok());
    auto row = store->lock()->query_row("SELECT status, error FROM scheduled", {}, [](const store::Row& r) {
        return std::make_pair(r.text(0), r.opt_text(1));
    });
    ASSERT_TRUE(row.ok()) << row.error().text();
    EXPECT_EQ(row->first, "failed");
    EXPECT_TRUE(row->second && !row->second->empty());
}

TEST(HeadlessExecutable, EmptyInputEndsAtOnceHelpIsTheUsageAloneAndWrongOptionsAreRefused) {
    test::TempDir temp;
    const Finished quiet = run_executable({"--headless", "--data-dir", (temp.path() / "data").string()}, "",
                                          temp.path());
    EXPECT_EQ(quiet.exit_code, 0) << quiet.errors;
    EXPECT_TRUE(quiet.lines.empty());
    EXPECT_TRUE(std::filesystem::exists(temp.path() / "data" / "vrk.sqlite"));

    const Finished help = run_executable({"--help"}, "", temp.path());
    EXPECT_EQ(help.exit_code, 0) << help.errors;
    EXPECT_EQ(help.errors, "");
    ASSERT_FALSE(help.lines.empty());
    EXPECT_TRUE(help.lines.front().starts_with("Запуск: vorna ")) << help.lines.front();

    const Finished wrong = run_executable({"--headles"}, "", temp.path());
    EXPECT_EQ(wrong.exit_code, 2);
    EXPECT_TRUE(wrong.errors.starts_with("неизвестный параметр: --headles\n")) << wrong.errors;
    const Finished no_folder = run_executable({"--headless", "--data-dir"}, "", temp.path());
    EXPECT_EQ(no_folder.exit_code, 2);
}

}  // namespace

namespace {

TEST(HeadlessExecutable, TerminationSignalEndsTheSessionAsTheInputsEndDoes) {
    for (const int number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(number);
        test::TempDir temp;
        auto app = start_executable({"--headless", "--data-dir", (temp.path() / "data").string()}, temp.path() / "state");
        app.write_input("{\"id\":1,\"cmd\":\"busy_sharing_get\",\"args\":{}}\n");
        // Answered: the session serves, and its input stays open.
        ASSERT_EQ(app.read_line(kLimit), R"({"id":1,"value":true})") << app.errors();

        app.send_signal(number);
        EXPECT_EQ(app.wait(kLimit), 0) << app.errors();
        EXPECT_EQ(shell::crash_pending(logs_under(temp.path() / "state")), std::nullopt);
    }
}

TEST(HeadlessExecutable, AWindowThatCannotOpenLeavesItsReasonForTheNextStart) {
    test::TempDir temp;
    const Finished run = run_executable({"--data-dir", (temp.path() / "data").string()}, "", temp.path() / "state",
                                        {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(run.errors.starts_with("не удалось открыть окно Ворна Кордант: нет графического экрана")) << run.errors;
    const auto recorded = shell::crash_pending(logs_under(temp.path() / "state"));
    ASSERT_TRUE(recorded.has_value());
    EXPECT_EQ(recorded->kind, "crash");
    EXPECT_TRUE(recorded->message.starts_with(
        "не удалось запустить Ворна Кордант: не удалось открыть окно Ворна Кордант: нет графического экрана"))
        << recorded->message;
}

}  // namespace
