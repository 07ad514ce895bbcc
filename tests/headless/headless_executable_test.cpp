// The built executable driven end to end through its headless shell: requests
// on standard input reach the real dispatcher and store of the data folder,
// answers come back a line each, and the end of the input ends the process
// with exit code 0. The store is opened as the application opens it: a letter
// a crashed run left "sending" is failed before any command runs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/json/strict_parse.hpp"
#include "core/json/writer.hpp"
#include "core/store/store.hpp"
#include "tests/support/temp_dir.hpp"

extern char** environ;

using namespace vrk;

namespace {

struct Finished {
    int exit_code = -1;
    std::vector<std::string> lines;  // standard output
    std::string errors;              // standard error
};

// Runs the executable with `args`, the log folder under `state`, feeds it
// `input` and closes its input; waits for it to end.
Finished run_executable(const std::vector<std::string>& args, const std::string& input,
                        const std::filesystem::path& state) {
    std::vector<std::string> env_texts;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        if (!entry.starts_with("XDG_STATE_HOME=") && !entry.starts_with("VRK_LOG=")) env_texts.emplace_back(entry);
    }
    env_texts.push_back("XDG_STATE_HOME=" + state.string());
    std::vector<char*> envp;
    for (auto& e : env_texts) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::vector<std::string> arg_texts{VRK_EXECUTABLE};
    arg_texts.insert(arg_texts.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : arg_texts) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::filesystem::create_directories(state);
    int to_child[2], from_child[2];
    EXPECT_EQ(::pipe2(to_child, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(from_child, O_CLOEXEC), 0);
    const std::string errors_file = (state / "stderr.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(to_child[0]);
    ::close(from_child[1]);
    Finished finished;
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(spawned);
        ::close(to_child[1]);
        ::close(from_child[0]);
        return finished;
    }

    // The answers are a few lines: everything is written before reading.
    EXPECT_EQ(::write(to_child[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ::close(to_child[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(from_child[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(from_child[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    finished.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) finished.lines.push_back(line);
    std::ifstream errors(errors_file);
    finished.errors.assign(std::istreambuf_iterator<char>(errors), {});
    return finished;
}

// Creates the data folder with its store and runs the statements on it.
void seed_data_folder(const std::filesystem::path& data, const std::vector<std::string>& statements) {
    std::filesystem::create_directories(data);
    auto store = store::Store::open_file((data / "vrk.sqlite").string());
    ASSERT_TRUE(store.ok()) << store.error().text();
    auto conn = store->lock();
    for (const auto& statement : statements) ASSERT_TRUE(conn->execute(statement).ok()) << statement;
}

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
    // A letter the last run was sending when it ended.
    seed_data_folder(data, {"INSERT INTO scheduled (account_id, payload, send_at, status, created_at) "
                            "VALUES ('gmail:a@b.c', '{}', 1, 'sending', 1)",
                            "INSERT INTO settings (key, value) VALUES ('busy_share', '0')"});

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
    ASSERT_EQ(run.lines.size(), 7u) << run.errors;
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

// The lines that answer requests, without the events between them, by id.
std::vector<std::string> answers_by_id(const Finished& run) {
    std::vector<std::string> answers;
    for (const auto& line : run.lines)
        if (line.starts_with("{\"id\":")) answers.push_back(line);
    std::sort(answers.begin(), answers.end(), [](const std::string& a, const std::string& b) {
        return json::parse_strict(a).value()["id"].get<int>() < json::parse_strict(b).value()["id"].get<int>();
    });
    return answers;
}

TEST(HeadlessExecutable, AnswersTheMailboxSynchronisationAndSharedMailboxCommands) {
    test::TempDir temp;
    const auto data = temp.path() / "data";
    seed_data_folder(data, {"INSERT INTO accounts (id, provider, email, label, created_at) "
                            "VALUES ('custom:mila@example.org', 'custom', 'mila@example.org', 'Мила', 1)",
                            "INSERT INTO shared_boxes (account_id, address, added_at, remote) "
                            "VALUES ('custom:mila@example.org', 'office@example.org', 1, 'Other Users/office')"});
    // Requests of one run may be served in any order, so each run asks what
    // does not depend on another request of the same run.
    auto serve = [&](const std::string& input) {
        const Finished run = run_executable({"--headless", "--data-dir", data.string()}, input, temp.path() / "state");
        EXPECT_EQ(run.exit_code, 0) << run.errors;
        return run;
    };
    const std::string account = R"("accountId":"custom:mila@example.org")";
    const std::string unknown = R"("accountId":"custom:nobody@example.org")";

    const Finished changes = serve(
        R"({"id":1,"cmd":"sync_account","args":{)" + unknown + "}}\n" +
        R"({"id":2,"cmd":"discover_shared_boxes","args":{)" + unknown + "}}\n" +
        R"({"id":3,"cmd":"add_shared_box","args":{)" + unknown + R"(,"address":"hr"}})" + "\n" +
        R"({"id":4,"cmd":"create_shared_folder","args":{)" + unknown + R"(,"address":"hr","name":"Отчёты"}})" + "\n" +
        R"({"id":5,"cmd":"rename_shared_box","args":{)" + account + R"(,"address":"OFFICE@example.org","name":" Офис "}})" +
        "\n" + R"({"id":6,"cmd":"set_shared_style","args":{)" + account +
        R"(,"address":"office@example.org","icon":"star","color":"#0af"}})" + "\n");
    EXPECT_EQ(answers_by_id(changes),
              (std::vector<std::string>{R"({"id":1,"value":null})",
                                        R"({"id":2,"error":"не найдено: custom:nobody@example.org"})",
                                        R"({"id":3,"error":"не найдено: custom:nobody@example.org"})",
                                        R"({"id":4,"error":"не найдено: custom:nobody@example.org"})",
                                        R"({"id":5,"value":null})", R"({"id":6,"value":null})"}))
        << changes.errors;
    const auto has = [](const Finished& run, const std::string& line) {
        return std::find(run.lines.begin(), run.lines.end(), line) != run.lines.end();
    };
    EXPECT_TRUE(has(changes, R"({"event":"accounts-updated","payload":null})"));
    EXPECT_TRUE(has(changes, R"({"event":"mail-updated","payload":0})"));

    const Finished listed = serve(R"({"id":7,"cmd":"shared_boxes","args":{}})" "\n");
    EXPECT_EQ(answers_by_id(listed),
              std::vector<std::string>{
                  R"({"id":7,"value":[{"accountId":"custom:mila@example.org","address":"office@example.org",)"
                  R"("name":"Офис","remote":"Other Users/office","icon":"star","color":"#0af","notify":false,)"
                  R"("unread":0,"stored":0,"folders":[]}]})"});

    const Finished removed = serve(R"({"id":8,"cmd":"remove_shared_box","args":{)" + account +
                                   R"(,"address":"office@example.org"}})" "\n");
    EXPECT_EQ(answers_by_id(removed), std::vector<std::string>{R"({"id":8,"value":null})"});
    EXPECT_TRUE(has(removed, R"({"event":"mail-updated","payload":1})"));
    const Finished empty = serve(R"({"id":9,"cmd":"shared_boxes","args":{)" + account + "}}\n");
    EXPECT_EQ(answers_by_id(empty), std::vector<std::string>{R"({"id":9,"value":[]})"});
}

TEST(HeadlessExecutable, EmptyInputEndsAtOnceAndWrongOptionsAreRefused) {
    test::TempDir temp;
    const Finished quiet = run_executable({"--headless", "--data-dir", (temp.path() / "data").string()}, "",
                                          temp.path());
    EXPECT_EQ(quiet.exit_code, 0) << quiet.errors;
    EXPECT_TRUE(quiet.lines.empty());
    EXPECT_TRUE(std::filesystem::exists(temp.path() / "data" / "vrk.sqlite"));

    const Finished wrong = run_executable({"--headles"}, "", temp.path());
    EXPECT_EQ(wrong.exit_code, 2);
    EXPECT_TRUE(wrong.errors.starts_with("неизвестный параметр: --headles\n")) << wrong.errors;
    const Finished no_folder = run_executable({"--headless", "--data-dir"}, "", temp.path());
    EXPECT_EQ(no_folder.exit_code, 2);
}

}  // namespace
