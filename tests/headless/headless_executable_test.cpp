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
#include <ctime>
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

TEST(HeadlessExecutable, AReadingSessionOverAStoredMailbox) {
    test::TempDir temp;
    const auto data = temp.path() / "data";
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    {
        std::filesystem::create_directories(data);
        auto store = store::Store::open_file((data / "vrk.sqlite").string());
        ASSERT_TRUE(store.ok()) << store.error().text();
        auto conn = store->lock();
        ASSERT_TRUE(conn->exec_batch(
                            "INSERT INTO accounts (id, provider, email, label, created_at) "
                            "VALUES ('demo:me@corp.ru', 'demo', 'me@corp.ru', 'Я', 1);"
                            "INSERT INTO mailboxes (id, account_id, name, role) VALUES "
                            "(1, 'demo:me@corp.ru', 'INBOX', 'inbox'), "
                            "(2, 'demo:me@corp.ru', '&BB4EQgQ,BEAEMAQyBDsENQQ9BD0ESwQ1-', 'sent');")
                        .ok());
        ASSERT_TRUE(conn->execute("INSERT INTO messages (id, account_id, mailbox_id, uid, message_id, from_name, "
                                  "from_addr, to_addrs, subject, date, body_text, thread_key) VALUES "
                                  "(1, 'demo:me@corp.ru', 1, 1, '<pay@corp.ru>', 'Шеф', 'boss@corp.ru', "
                                  "'me@corp.ru', 'Счёт на оплату', ?1, 'Прошу оплатить счёт до пятницы.', 't1'), "
                                  "(2, 'demo:me@corp.ru', 1, 2, '<news@corp.ru>', 'Отдел', 'team@corp.ru', "
                                  "'all@corp.ru', 'Новости отдела', ?2, 'Всё идёт по плану.', 't2')",
                                  {now - 100, now - 200})
                        .ok());
        ASSERT_TRUE(conn->execute("INSERT INTO alerts (message_id, kind, status, payload, created_at) VALUES "
                                  "(1, 'requisites_changed', 'open', ?1, 0)",
                                  {R"({"counterparty":"corp.ru","before":{"inn":null,"bik":"044525225","account":"1"},)"
                                   R"("after":{"inn":null,"bik":"044525974","account":"2"},"recipientTypeChanged":false,)"
                                   R"("priorEvidence":1})"})
                        .ok());
    }

    const std::string account = R"("accountId":"demo:me@corp.ru")";
    const Finished run = run_executable(
        {"--headless", "--data-dir", data.string()},
        "{\"id\":1,\"cmd\":\"messages\",\"args\":{}}\n"
        "{\"id\":2,\"cmd\":\"search\",\"args\":{\"query\":\"оплат\"}}\n"
        "{\"id\":3,\"cmd\":\"message\",\"args\":{\"id\":1,\"peek\":true}}\n"
        "{\"id\":4,\"cmd\":\"message_by_mid\",\"args\":{\"mid\":\"<<pay@corp.ru>>\"}}\n"
        "{\"id\":5,\"cmd\":\"folders\",\"args\":{" + account + "}}\n"
        "{\"id\":6,\"cmd\":\"folder_stats\",\"args\":{" + account + "}}\n"
        "{\"id\":7,\"cmd\":\"important_ids\",\"args\":{}}\n"
        "{\"id\":8,\"cmd\":\"thread\",\"args\":{" + account + ",\"key\":\"t1\",\"peek\":true}}\n"
        "{\"id\":9,\"cmd\":\"vip_stop_mid\",\"args\":{\"mid\":\"pay@corp.ru\"}}\n"
        "{\"id\":10,\"cmd\":\"rename_account\",\"args\":{" + account + ",\"label\":\"Почта\"}}\n"
        "{\"id\":11,\"cmd\":\"resolve_alert\",\"args\":{\"alertId\":1,\"status\":\"Open\"}}\n"
        "{\"id\":12,\"cmd\":\"set_seen\",\"args\":{\"id\":2,\"seen\":true}}\n",
        temp.path() / "state");
    ASSERT_EQ(run.exit_code, 0) << run.errors;

    const auto value = [&](const char* id) {
        auto line = json::parse_strict(line_of_id(run.lines, id));
        EXPECT_TRUE(line && line->contains("value")) << line_of_id(run.lines, id);
        return line && line->contains("value") ? (*line)["value"] : json::Value();
    };
    const auto listed = value("1");
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0]["subject"], "Счёт на оплату");
    EXPECT_EQ(listed[0]["tags"][0]["label"], "Реквизиты изменились");
    EXPECT_EQ(value("2").size(), 1u);
    EXPECT_EQ(value("3")["alerts"][0]["status"], "open");
    EXPECT_EQ(value("3")["seen"], false);
    EXPECT_EQ(value("4"), 1);
    EXPECT_EQ(json::to_json_text(value("5")), R"(["inbox","sent"])");
    // Keys in the record's own order, as the front end receives them.
    EXPECT_EQ(line_of_id(run.lines, "6"),
              R"({"id":6,"value":[{"role":"inbox","name":"INBOX","stored":2,"remote":0},{"role":"sent","name":"Отправленные","stored":0,"remote":0}]})");
    EXPECT_EQ(json::to_json_text(value("7")), "[1]");
    EXPECT_EQ(value("8").size(), 1u);
    EXPECT_EQ(value("9"), true);
    EXPECT_TRUE(value("10").is_null());
    EXPECT_EQ(line_of_id(run.lines, "11"),
              R"({"id":11,"error":"invalid args `status` for command `resolve_alert`: unknown variant `Open`, expected one of `open`, `verified`, `expected`"})");
    EXPECT_TRUE(value("12").is_null());

    auto store = store::Store::open_file((data / "vrk.sqlite").string());
    ASSERT_TRUE(store.ok());
    auto conn = store->lock();
    EXPECT_EQ(*conn->query_row("SELECT label FROM accounts", {}, [](const store::Row& r) { return r.text(0); }),
              "Почта");
    EXPECT_EQ(*conn->query_row("SELECT seen FROM messages WHERE id = 2", {}, [](const store::Row& r) { return r.integer(0); }),
              1);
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
