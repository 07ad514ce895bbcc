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

std::string line_of_id(const std::vector<std::string>& lines, const std::string& id) {
    for (const auto& line : lines) {
        auto value = json::parse_strict(line);
        if (value && value->is_object() && value->contains("id") && json::to_json_text((*value)["id"]) == id)
            return line;
    }
    return "(no answer with id " + id + ")";
}

// A data folder whose store holds what `sql` puts there.
void seed_data_folder(const std::filesystem::path& data, const std::string& sql) {
    std::filesystem::create_directories(data);
    auto store = store::Store::open_file((data / "vrk.sqlite").string());
    ASSERT_TRUE(store.ok()) << store.error().text();
    auto seeded = store->lock()->exec_batch(sql);
    ASSERT_TRUE(seeded.ok()) << seeded.error().text();
}

TEST(HeadlessExecutable, ServesRequestsAgainstTheDataFolderUntilItsInputEnds) {
    test::TempDir temp;
    const auto data = temp.path() / "data";
    // A letter the last run was sending when it ended.
    seed_data_folder(data,
                     "INSERT INTO scheduled (account_id, payload, send_at, status, created_at) "
                     "VALUES ('gmail:a@b.c', '{}', 1, 'sending', 1);"
                     "INSERT INTO settings (key, value) VALUES ('busy_share', '0');");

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
    ASSERT_EQ(run.lines.size(), 7u) << run.errors << "\n" << ::testing::PrintToString(run.lines);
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

std::string request(int id, const std::string& cmd, const std::string& args) {
    return "{\"id\":" + std::to_string(id) + ",\"cmd\":\"" + cmd + "\",\"args\":" + args + "}\n";
}

bool has_line(const std::vector<std::string>& lines, const std::string& wanted) {
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

// Requests of one run are served side by side, so each run holds only requests
// that do not depend on one another; the next run sees what the last one stored.
TEST(HeadlessExecutable, TheWritingMovingAndLetterFileCommandsAnswerASession) {
    test::TempDir temp;
    const auto data = temp.path() / "data";
    seed_data_folder(data,
                     "INSERT INTO accounts (id, provider, email, label, created_at) VALUES "
                     "('demo:demo@example.org', 'demo', 'demo@example.org', 'Демо', 1), "
                     "('custom:me@corp.ru', 'custom', 'me@corp.ru', 'Я', 2);"
                     "INSERT INTO mailboxes (id, account_id, name, role, uid_validity) VALUES "
                     "(1, 'demo:demo@example.org', 'INBOX', 'inbox', 7);"
                     "INSERT INTO messages (id, account_id, mailbox_id, uid, message_id, subject, date, attachments) "
                     "VALUES (1, 'demo:demo@example.org', 1, 5, 'demo-1@example.org', 'Демо', 1, "
                     "'[{\"name\":\"отчёт.pdf\",\"size\":10,\"mime\":\"application/pdf\"}]');");
    const std::string letter = R"({"to":"a@corp.ru","subject":"Позже","body":"Текст"})";
    const std::string signature = R"({"id":0,"name":" Подпись ","html":"<b>П</b>","text":"П","isDefault":false})";
    const std::string demo_text =
        "\"не найдено: в демо-ящике письма и вложения вымышленные — открыть файл нельзя\"";
    const std::vector<std::string> args{"--headless", "--data-dir", data.string()};

    const Finished changes = run_executable(
        args,
        request(1, "save_signature", "{\"signature\":" + signature + "}") +
            request(2, "save_draft", R"({"mode":"new","payload":"{}","subject":"Тема","recipients":""})") +
            request(3, "schedule_send",
                    R"({"accountId":"custom:me@corp.ru","sendAt":4000000000,"out":)" + letter + "}") +
            request(4, "move_messages", R"({"ids":[1],"action":"Trash"})") +
            request(5, "move_messages", R"({"ids":[1],"action":"archive"})") +
            request(6, "set_sender_name", R"({"accountId":"custom:me@corp.ru","name":" Я "})") +
            request(7, "open_attachment", R"({"id":1,"index":0,"save":false})") +
            request(8, "load_full", R"({"id":1})"),
        temp.path() / "state");
    ASSERT_EQ(changes.exit_code, 0) << changes.errors;
    EXPECT_EQ(line_of_id(changes.lines, "1"),
              R"({"id":1,"value":[{"id":1,"name":"Подпись","html":"<b>П</b>","text":"П","isDefault":true}]})");
    EXPECT_EQ(line_of_id(changes.lines, "2"), R"({"id":2,"value":1})");
    EXPECT_EQ(line_of_id(changes.lines, "3"), R"({"id":3,"value":1})");
    EXPECT_EQ(line_of_id(changes.lines, "4"), R"({"id":4,"error":"разбор письма: неизвестное действие Trash"})");
    EXPECT_EQ(line_of_id(changes.lines, "5"), R"({"id":5,"value":null})");
    EXPECT_EQ(line_of_id(changes.lines, "6"), R"({"id":6,"value":null})");
    EXPECT_EQ(line_of_id(changes.lines, "7"), R"({"id":7,"error":)" + demo_text + "}");
    EXPECT_EQ(line_of_id(changes.lines, "8"), R"({"id":8,"error":)" + demo_text + "}");
    EXPECT_TRUE(has_line(changes.lines, R"({"event":"mail-updated","payload":1})"));
    EXPECT_TRUE(has_line(changes.lines, R"({"event":"proposals-updated","payload":null})"));

    const Finished reads = run_executable(
        args,
        request(1, "signatures", "{}") + request(2, "drafts", "{}") + request(3, "list_scheduled", "{}") +
            request(4, "undo_move", R"({"ids":[1]})"),
        temp.path() / "state");
    ASSERT_EQ(reads.exit_code, 0) << reads.errors;
    EXPECT_EQ(line_of_id(reads.lines, "1"), line_of_id(changes.lines, "1"));
    EXPECT_NE(line_of_id(reads.lines, "2").find(R"("subject":"Тема")"), std::string::npos) << line_of_id(reads.lines, "2");
    EXPECT_EQ(line_of_id(reads.lines, "3"),
              R"({"id":3,"value":[{"id":1,"accountId":"custom:me@corp.ru","sendAt":4000000000,"status":"pending",)"
              R"("error":null,"to":"a@corp.ru","subject":"Позже","snippet":"Текст"}]})");
    EXPECT_EQ(line_of_id(reads.lines, "4"), R"({"id":4,"value":null})");

    const Finished more = run_executable(
        args,
        request(1, "reschedule", R"({"id":1,"sendAt":4000000001})") + request(2, "set_default_signature", "{}") +
            request(3, "trash_draft", R"({"id":1})") + request(4, "delete_draft", R"({"id":7})"),
        temp.path() / "state");
    ASSERT_EQ(more.exit_code, 0) << more.errors;
    EXPECT_EQ(line_of_id(more.lines, "1"), R"({"id":1,"value":null})");
    EXPECT_EQ(line_of_id(more.lines, "2"),
              R"({"id":2,"value":[{"id":1,"name":"Подпись","html":"<b>П</b>","text":"П","isDefault":false}]})");
    EXPECT_EQ(line_of_id(more.lines, "3"), R"({"id":3,"value":null})");
    EXPECT_EQ(line_of_id(more.lines, "4"), R"({"id":4,"value":null})");

    const Finished last = run_executable(
        args, request(1, "cancel_scheduled", R"({"id":1})") + request(2, "delete_signature", R"({"id":1})") +
                  request(3, "drafts", "{}"),
        temp.path() / "state");
    ASSERT_EQ(last.exit_code, 0) << last.errors;
    EXPECT_EQ(line_of_id(last.lines, "1"),
              R"({"id":1,"value":{"to":"a@corp.ru","cc":"","subject":"Позже","body":"Текст","html":null,)"
              R"("inReplyTo":null,"references":[],"attachments":[],"forwardOf":null,"calendar":null,"fromAddr":null}})");
    EXPECT_EQ(line_of_id(last.lines, "2"), R"({"id":2,"value":[]})");
    EXPECT_EQ(line_of_id(last.lines, "3"), R"({"id":3,"value":[]})");

    auto store = store::Store::open_file((data / "vrk.sqlite").string());
    ASSERT_TRUE(store.ok());
    auto row = store->lock()->query_row(
        "SELECT (SELECT pending IS NULL FROM messages WHERE id = 1) || '|' || "
        "(SELECT sender_name FROM accounts WHERE id = 'custom:me@corp.ru') || '|' || "
        "(SELECT group_concat(kind, ',') FROM (SELECT kind FROM trash ORDER BY kind)) || '|' || "
        "(SELECT COUNT(*) FROM scheduled)",
        {}, [](const store::Row& r) { return r.text(0); });
    ASSERT_TRUE(row.ok()) << row.error().text();
    EXPECT_EQ(*row, "1|Я|draft,signature|0");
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
